// SPDX-License-Identifier: GPL-3.0-or-later
// Peak memory and time of the command-line decoder on a large log (default 1 GB), its CSV
// written beside it as a user's run writes it: the decoder streams, so its peak should not grow
// with the log. Then every line of that CSV is checked against what one pass writes.
// Usage: cli_memory [MEGABYTES]   (123 MB is a million telemetry frames)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "decoder/kiss_decoder.h"
#include "report/csv_writer.h"
#include "tools/sample_log.h"

namespace {

// A 64-bit FNV-1a hash and the line count of everything written to it: outputs of gigabytes
// compared without keeping them.
class HashingBuffer final : public std::streambuf {
 public:
  std::uint64_t hash = 14695981039346656037ull;
  std::uint64_t lines = 0;

  void add(const char* s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      hash = (hash ^ static_cast<unsigned char>(s[i])) * 1099511628211ull;
      lines += s[i] == '\n';
    }
  }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    add(&ch, 1);
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    add(s, static_cast<std::size_t>(n));
    return n;
  }
};

HashingBuffer hashOfFile(const std::string& path) {
  HashingBuffer hashed;
  std::ifstream in(path, std::ios::binary);
  std::vector<char> block(std::size_t{1} << 20);
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
    hashed.add(block.data(), static_cast<std::size_t>(in.gcount()));
  }
  return hashed;
}

}  // namespace

int main(int argc, char** argv) {
  const double megabytes = argc > 1 ? std::atof(argv[1]) : 1000.0;
  const auto folder = std::filesystem::temp_directory_path();
  const auto path = (folder / "velmora4_cli_memory.kss").string();
  const auto csvPath = (folder / "velmora4_cli_memory.csv").string();
  velmora4::sample::writeLogFile(path, {.seed = 9, .telemetryFrames = static_cast<std::size_t>(megabytes * 1e6 / 123)});
  const double size = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  setenv("LC_ALL", "C", 1);  // the decimal point of the one pass below
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int devNull = open("/dev/null", O_WRONLY);  // for its "has been written" line
    if (devNull < 0 || dup2(devNull, 1) < 0) _exit(126);
    execl(VELMORA4_DECODE_EXE, VELMORA4_DECODE_EXE, "-q", path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  const HashingBuffer written = hashOfFile(csvPath);
  std::error_code error;
  const std::uintmax_t csvBytes = std::filesystem::file_size(csvPath, error);
  const double csvSize = error ? 0.0 : static_cast<double>(csvBytes) / 1e6;
  std::filesystem::remove(csvPath);
  HashingBuffer onePass;
  std::ostream out(&onePass);
  velmora4::writeCsvHeader(out, velmora4::catalogueCaptions());
  velmora4::CsvLineSink sink(out, ".");
  velmora4::DecodingState state;
  velmora4::DecodeOptions options;
  options.sink = &sink;
  const velmora4::FileOutcome outcome = velmora4::DecodeLogFile(state, path, options);
  std::filesystem::remove(path);

  const std::uint64_t frames = outcome.counts.telemetryFrames;
  const bool same = outcome.ok() && written.hash == onePass.hash && written.lines == frames + 1;
  std::printf("log: %.0f MB, %llu telemetry frames, exit status %d\n", size, static_cast<unsigned long long>(frames),
              WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  std::printf("velmora4-decode to CSV: %.1f s (%.0f MB/s), peak resident memory %.1f MB\n", seconds,
              size / seconds, static_cast<double>(usage.ru_maxrss) / 1024.0);
  std::printf("CSV: %.0f MB, %llu lines, %s\n", csvSize, static_cast<unsigned long long>(written.lines),
              same ? "every frame's, the bytes one pass writes" : "NOT the bytes one pass writes");
  return same ? 0 : 1;
}
