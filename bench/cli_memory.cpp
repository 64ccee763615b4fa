// Peak memory and time of the command-line decoder on a large log (default 1 GB): the decoder
// streams, so its peak should not grow with the log.
// Usage: cli_memory [MEGABYTES]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tools/sample_log.h"

int main(int argc, char** argv) {
  const double megabytes = argc > 1 ? std::atof(argv[1]) : 1000.0;
  const auto path = (std::filesystem::temp_directory_path() / "velmora4_cli_memory.kss").string();
  velmora4::sample::writeLogFile(path, {.seed = 9, .telemetryFrames = static_cast<std::size_t>(megabytes * 1e6 / 123)});
  const double size = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execl(VELMORA4_DECODE_EXE, VELMORA4_DECODE_EXE, "-q", "-o", "/dev/null", path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::filesystem::remove(path);
  std::printf("log: %.0f MB, exit status %d\n", size, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  std::printf("velmora4-decode to CSV: %.1f s (%.0f MB/s), peak resident memory %.1f MB\n", seconds,
              size / seconds, static_cast<double>(usage.ru_maxrss) / 1024.0);
  return 0;
}
