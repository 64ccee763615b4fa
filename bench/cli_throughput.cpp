// SPDX-License-Identifier: GPL-3.0-or-later
// The command-line decoder on a large log (default 200 MB), its CSV thrown away
// (velmora4-decode -o /dev/null), against a memchr scan of the same page-cached log: what the
// whole program costs over the plain reading of its input. Medians of three runs each.
// Usage: cli_throughput [MEGABYTES]   (123 MB is a million telemetry frames)
// The ratio is of times: the decoder's seconds over the scan's.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "bench/fend_scan.h"
#include "tools/sample_log.h"

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The decoder's exit status, -1 when it did not end by itself.
int decode(const std::string& path) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int devNull = open("/dev/null", O_WRONLY);  // for its "has been written" line
    if (devNull < 0 || dup2(devNull, 1) < 0) _exit(126);
    execl(VELMORA4_DECODE_EXE, VELMORA4_DECODE_EXE, "-o", "/dev/null", path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const double megabytes = argc > 1 ? std::atof(argv[1]) : 200.0;
  const auto path = (std::filesystem::temp_directory_path() / "velmora4_cli_throughput.kss").string();
  velmora4::sample::writeLogFile(path, {.seed = 42, .telemetryFrames = static_cast<std::size_t>(megabytes * 1e6 / 123),
                                        .keepExpected = false});
  const double bytes = static_cast<double>(std::filesystem::file_size(path));
  velmora4::bench::fendScan(path);  // into the page cache

  std::vector<double> scans;
  std::vector<double> runs;
  std::size_t fends = 0;
  int status = 0;
  // Alternating, so that neither side has the machine's quieter moments to itself.
  for (int i = 0; i < 3; ++i) {
    auto t0 = Clock::now();
    fends = velmora4::bench::fendScan(path);
    scans.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    t0 = Clock::now();
    status = std::max(status, decode(path));
    runs.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
  }
  std::filesystem::remove(path);
  const double scan = median(scans);
  const double cli = median(runs);
  std::printf("log: %.1f MB, %zu FENDs; velmora4-decode exit status %d\n", bytes / 1e6, fends, status);
  std::printf("memchr scan: %.1f ms (%.0f MB/s)\n", scan * 1e3, bytes / scan / 1e6);
  std::printf("velmora4-decode -o /dev/null: %.1f ms (%.0f MB/s)\n", cli * 1e3, bytes / cli / 1e6);
  std::printf("ratio cli/memchr = %.2f\n", cli / scan);
  return status == 0 ? 0 : 1;
}
