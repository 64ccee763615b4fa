// SPDX-License-Identifier: GPL-3.0-or-later
// How much a live run writes to its log for what a TNC sends: bytes logged per byte received,
// and the pipeline's speed, for one-byte frames, random noise and real passes.
// Usage: live_log_size [MEGABYTES]   (default 20, of each input)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "decoder/kiss_decoder.h"
#include "io/log_file.h"
#include "run/live_recorder.h"
#include "tools/sample_log.h"

namespace {

using Clock = std::chrono::steady_clock;

// Reuses one record and only counts the records finished.
class CountingSink final : public velmora4::RecordSink {
 public:
  velmora4::TelemetryRecord* nextRecord() override { return &record_; }
  void recordDone() override { ++records; }
  std::uint64_t records = 0;

 private:
  velmora4::TelemetryRecord record_;
};

// A FEND, then each byte i % kFend followed by a FEND, so no frame byte is a FEND; the vector can
// run one byte past size: for size 4 it ends with 5 bytes.
std::vector<std::uint8_t> oneByteFrames(std::size_t size) {
  std::vector<std::uint8_t> bytes{velmora4::kFend};
  for (std::size_t i = 0; bytes.size() < size; ++i) {
    bytes.push_back(static_cast<std::uint8_t>(i % velmora4::kFend));
    bytes.push_back(velmora4::kFend);
  }
  return bytes;
}

std::vector<std::uint8_t> noise(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  // Fixed seed, so every run sends the same noise.
  std::mt19937_64 random(7);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

std::vector<std::uint8_t> passes(std::size_t size, std::size_t stampEvery) {
  // For the default 20 MiB: 20 971 520 / 120 + 1 = 174 763 frames.
  const std::size_t frames = size / 120 + 1;  // a telemetry frame with its FENDs is about that long
  return velmora4::sample::generate({.seed = 3, .telemetryFrames = frames, .stampEvery = stampEvery, .keepExpected = false})
      .bytes;
}

// Sends `bytes` through the live pipeline in TCP-sized pieces, logging to `path`.
void measure(const char* name, const std::vector<std::uint8_t>& bytes, const std::string& path) {
  // Cleared first, because the size read afterwards must count this run's writes only.
  std::filesystem::remove(path);
  velmora4::DecodingState state;
  CountingSink sink;
  // KeepDecoding: a failure to write the log does not stop decoding; the failure text is printed
  // below the figures.
  velmora4::LiveRecorder recorder(state, sink, velmora4::LogFile(path),
                                  velmora4::LiveRecorder::AfterLogFailure::KeepDecoding);
  constexpr std::size_t kSegment = 1448;
  const auto start = Clock::now();
  // The last piece takes whatever is left, fewer than 1448 bytes when size is not a multiple.
  for (std::size_t at = 0; at < bytes.size(); at += kSegment) {
    recorder.receive(std::span(bytes).subspan(at, std::min(kSegment, bytes.size() - at)));
  }
  // Called inside the timed span and before the log's size is read.
  recorder.finish();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const auto logged = std::filesystem::file_size(path);
  std::printf("%-34s %9.1f MB received  %9.1f MB logged  %6.3f bytes logged per byte  %7.1f MB/s  %9llu records\n",
              name, static_cast<double>(bytes.size()) / 1e6, static_cast<double>(logged) / 1e6,
              static_cast<double>(logged) / static_cast<double>(bytes.size()), static_cast<double>(bytes.size()) / 1e6 / seconds,
              static_cast<unsigned long long>(sink.records));
  if (!recorder.logFailure().empty()) std::printf("  (%s)\n", recorder.logFailure().c_str());
  std::filesystem::remove(path);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20;
  // A count of 0 becomes 1, so there is always at least 1 MiB of each input.
  const std::size_t size = std::max<std::size_t>(megabytes, 1) << 20;
  const std::string path = (std::filesystem::temp_directory_path() / "velmora4_live_log_size.kss").string();
  measure("one-byte frames", oneByteFrames(size), path);
  measure("random noise", noise(size), path);
  measure("passes, TNC frames only", passes(size, 0), path);
  // The two pass runs differ only in stampEvery, 0 here against 4.
  measure("passes, with their own stamps", passes(size, 4), path);
  return 0;
}
