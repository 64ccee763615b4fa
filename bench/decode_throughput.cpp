// SPDX-License-Identifier: GPL-3.0-or-later
// Core decoding speed, and core decoding plus CSV text, against a plain memchr scan of the same
// page-cached file.
// Usage: decode_throughput [MEGABYTES]   (default 200)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <streambuf>
#include <thread>
#include <vector>

#include "decoder/kiss_decoder.h"
#include "run/parallel_decode.h"
#include "report/csv_writer.h"
#include "tools/sample_log.h"

namespace {

using Clock = std::chrono::steady_clock;

// Hands the decoder the same record every time, so decoding fills no table, and adds field 0 of
// each finished record to a checksum printed at the end.
class CountingSink final : public velmora4::RecordSink {
 public:
  velmora4::TelemetryRecord* nextRecord() override { return &record_; }
  void recordDone() override { checksum_ += record_.values[0]; }
  double checksum_ = 0;

 private:
  velmora4::TelemetryRecord record_;
};

// Takes the CSV text and drops it, so only making the text is timed.
class NullBuffer final : public std::streambuf {
 protected:
  // Putting a single character never fails, and an eof passed in comes back as a non-eof value.
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// Counts the 0xC0 bytes of the file, or returns 0 when it cannot be opened; with _IONBF, stdio
// keeps no buffer of its own between the file and the 1 MiB block.
std::size_t memchrScan(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  std::setvbuf(f, nullptr, _IONBF, 0);
  std::vector<unsigned char> block(std::size_t{1} << 20);
  std::size_t fends = 0;
  for (std::size_t n; (n = std::fread(block.data(), 1, block.size(), f)) > 0;) {
    const unsigned char* p = block.data();
    const unsigned char* end = p + n;
    // Stepping past each hit lets the next memchr start after the byte just counted; the loop ends
    // when no 0xC0 is left in the block.
    while ((p = static_cast<const unsigned char*>(std::memchr(p, 0xC0, static_cast<std::size_t>(end - p))))) {
      ++fends;
      ++p;
    }
  }
  std::fclose(f);
  return fends;
}

// The shortest of `runs` timings, the one least disturbed by the rest of the machine; with runs of
// 1 it is simply that run's time.
template <typename F>
double bestSeconds(int runs, F&& f) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const double megabytes = argc > 1 ? std::atof(argv[1]) : 200.0;
  const auto path = (std::filesystem::temp_directory_path() / "velmora4_bench.kss").string();
  // At 123 bytes a frame, the default 200 MB asks for 1 626 016 telemetry frames.
  velmora4::sample::writeLogFile(path, {.seed = 42, .telemetryFrames = static_cast<std::size_t>(megabytes * 1e6 / 123)});
  const double bytes = static_cast<double>(std::filesystem::file_size(path));
  memchrScan(path);  // bring the file into the page cache

  std::size_t fends = 0;
  const double scan = bestSeconds(5, [&] { fends = memchrScan(path); });
  velmora4::FileOutcome outcome;
  double checksum = 0;
  // Each run gets a fresh DecodingState, so all five start alike; outcome and checksum keep the
  // last run's.
  const double core = bestSeconds(5, [&] {
    velmora4::DecodingState state;
    CountingSink sink;
    velmora4::DecodeOptions options;
    options.sink = &sink;
    outcome = velmora4::DecodeLogFile(state, path, options);
    checksum = sink.checksum_;
  });
  // The same decoding, now with the CSV text made for each record and dropped by NullBuffer.
  const double csv = bestSeconds(5, [&] {
    velmora4::DecodingState state;
    NullBuffer discard;
    std::ostream out(&discard);
    velmora4::CsvLineSink sink(out, ".");
    velmora4::DecodeOptions options;
    options.sink = &sink;
    outcome = velmora4::DecodeLogFile(state, path, options);
  });
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  // Into the window's record table, then its summaries on one thread and on all.
  double table = 0;
  double summaries = 0;
  double summariesAll = 0;
  int records = 0;
  // Run 0 summarizes on one thread, runs 1 and 2 on all of them: table takes the least of the
  // three decodes, summaries is run 0's alone, and summariesAll is run 1's, lowered by run 2's if
  // that is shorter.
  for (int run = 0; run < 3; ++run) {
    velmora4::DecodingState state;
    state.recordCapacity = velmora4::kRecordCapacityMost;
    const double t = bestSeconds(1, [&] { outcome = velmora4::DecodeLogFile(state, path); });
    const double s = bestSeconds(1, [&] { state.RecordTable.summarize(run == 0 ? 1 : threads); });
    records = state.recordCount;
    table = run == 0 ? t : std::min(table, t);
    if (run == 0) summaries = s;
    summariesAll = run == 1 ? s : std::min(summariesAll, s);
  }
  // Each piece writes its CSV into its own CsvTextSink string, and the writer takes each text and
  // keeps nothing; the speedup printed is csv over pieces.
  const double pieces = bestSeconds(5, [&] {
    const velmora4::InputFile input(path);
    outcome = velmora4::decodeFileInPieces(
        input, static_cast<std::uint64_t>(bytes),
        [](std::string& text) { return std::make_unique<velmora4::CsvTextSink>(text, "."); },
        velmora4::TextWriter([](std::string_view) { return true; }), {.threads = threads, .onProgress = {}});
  });
  std::filesystem::remove(path);

  // Counts from the last decoding run, the one in pieces, whose outcome also sets the exit status.
  const double frames = static_cast<double>(outcome.counts.telemetryFrames + outcome.counts.stampFrames);
  std::printf("log: %.1f MB, %.0f frames (%zu FENDs), checksum %.2f\n", bytes / 1e6, frames, fends, checksum);
  std::printf("memchr scan:   %8.1f MB/s\n", bytes / scan / 1e6);
  std::printf("core decoding: %8.1f MB/s, %.2f M frames/s\n", bytes / core / 1e6, frames / core / 1e6);
  std::printf("core + CSV text: %7.1f MB/s, %.2f M frames/s\n", bytes / csv / 1e6, frames / csv / 1e6);
  std::printf("core + CSV text in pieces on %u threads: %7.1f MB/s (%.2f x one thread)\n", threads,
              bytes / pieces / 1e6, csv / pieces);
  std::printf("into the record table: %8.1f MB/s (%d records)\n", bytes / table / 1e6, records);
  std::printf("summaries: %.1f ms on one thread, %.1f ms on %u (%.0f ns a record)\n", summaries * 1e3,
              summariesAll * 1e3, threads, summaries * 1e9 / std::max(records, 1));
  // Each ratio is the scan's time over the other's, so 0.25 means four times slower than the scan:
  // 0.1 s against 0.4 s.
  std::printf("ratio core/memchr = %.2f\n", scan / core);
  std::printf("ratio csv/memchr = %.2f\n", scan / csv);
  std::printf("ratio csv-pieces/memchr = %.2f\n", scan / pieces);
  return outcome.ok() ? 0 : 1;
}
