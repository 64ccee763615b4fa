// SPDX-License-Identifier: GPL-3.0-or-later
// A large file decoded into the record table on several threads leaves the table, the count and
// the outcome exactly as one thread leaves them: the same frames with the same stamps (also
// where a stamp reaches over many pieces), the same frames beyond the capacity warned of at
// the same offsets, after an earlier file of the run or a longer earlier run.
#include <gtest/gtest.h>


#include "decoder/kiss_decoder.h"
#include "io/input_file.h"
#include "run/batch.h"
#include "run/decode_summary.h"
#include "run/table_pieces.h"
#include "tests/test_support.h"
#include "tools/sample_log.h"

namespace velmora4 {
namespace {

using test::Bytes;

// The state a run leaves: `before` records of an earlier file, then a longer earlier run's
// records beyond them (the table still holds those until the run stores its first record).
void prepare(DecodingState& state, int capacity, int before, const std::string& earlier) {
  state.recordCapacity = capacity;
  if (!earlier.empty()) {
    state.recordCapacity = kRecordCapacity;
    (void)DecodeLogFile(state, earlier);  // the longer earlier run
    state.recordCapacity = capacity;
  }
  state.recordCount = std::min(before, state.RecordTable.size());
}

void expectSameTable(const DecodingState& want, const FileOutcome& wantOutcome, const DecodingState& got,
                     const FileOutcome& gotOutcome, const std::string& what) {
  ASSERT_EQ(got.recordCount, want.recordCount) << what;
  ASSERT_EQ(got.RecordTable.size(), want.RecordTable.size()) << what;
  for (int n = 1; n <= want.RecordTable.size(); ++n) {
    const auto a = want.RecordTable.frame(n);
    const auto b = got.RecordTable.frame(n);
    ASSERT_TRUE(std::equal(a.begin(), a.end(), b.begin())) << what << " record " << n;
    ASSERT_EQ(got.RecordTable.stamp(n), want.RecordTable.stamp(n)) << what << " record " << n;
  }
  EXPECT_EQ(got.RecordTable.stamps().size(), want.RecordTable.stamps().size()) << what;
  EXPECT_TRUE(gotOutcome.ok()) << what;
  EXPECT_FALSE(gotOutcome.stopped) << what;
  EXPECT_EQ(gotOutcome.bytesRead, wantOutcome.bytesRead) << what;
  const DecodeCounts& a = wantOutcome.counts;
  const DecodeCounts& b = gotOutcome.counts;
  EXPECT_EQ(std::tie(a.telemetryFrames, a.stampFrames, a.framesCutOff, a.shortFrames, a.brokenEscapes,
                     a.beyondCapacity, a.oversizedFrames),
            std::tie(b.telemetryFrames, b.stampFrames, b.framesCutOff, b.shortFrames, b.brokenEscapes,
                     b.beyondCapacity, b.oversizedFrames))
      << what;
  ASSERT_EQ(gotOutcome.warnings.size(), wantOutcome.warnings.size()) << what;
  for (std::size_t i = 0; i < wantOutcome.warnings.size(); ++i) {
    EXPECT_EQ(gotOutcome.warnings[i].problem, wantOutcome.warnings[i].problem) << what << " warning " << i;
    EXPECT_EQ(gotOutcome.warnings[i].offset, wantOutcome.warnings[i].offset) << what << " warning " << i;
  }  EXPECT_EQ(gotOutcome.passedOver, wantOutcome.passedOver) << what;
}

TEST(TablePieces, FillTheTableAsOneThreadDoes) {
  test::TempDir dir;
  const auto generated = [](std::uint64_t seed, std::size_t stampEvery, bool shared) {
    return sample::generate({.seed = seed, .telemetryFrames = 400, .stampEvery = stampEvery, .sharedFends = shared})
        .bytes;
  };
  Bytes longFrame = test::telemetryFrameOfLength(3000);
  longFrame[700] = 0xC0;
  const struct {
    const char* name;
    Bytes bytes;
  } logs[] = {
      {"stamps-often.kss", generated(1, 2, false)},
      {"stamps-rare.kss", generated(2, 150, true)},  // one stamp spans many small pieces
      {"damaged.kss", test::concat({test::bytes({1, 2, 3}), generated(3, 5, false), test::kissFrame(longFrame),
                                    test::bytes({0xC0, 0x00, 0xDB, 0x41, 0xC0, 0xDB, 0xC0}),
                                    generated(4, 3, true), test::bytes({0xC0, 0x00, 0x01})})},
  };
  const std::string earlier = dir.file("earlier.kss");
  test::writeFile(earlier, sample::generate({.seed = 9, .telemetryFrames = 900}).bytes);
  const struct {
    const char* name;
    int capacity;
    int before;              // records of an earlier file of the run
    bool longerEarlierRun;   // the table holds more than the count
  } runs[] = {
      {"all kept", kRecordCapacity, 0, false},
      {"all kept after a file", kRecordCapacity, 37, false},
      {"full in the middle", 150, 0, false},
      {"full in the middle after a file", 150, 37, true},
      {"full before", 37, 37, false},
      {"over a longer run", kRecordCapacity, 0, true},
  };
  for (const auto& log : logs) {
    const std::string path = dir.file(log.name);
    test::writeFile(path, log.bytes);
    for (const auto& run : runs) {
      DecodingState one;
      prepare(one, run.capacity, run.before, run.longerEarlierRun ? earlier : "");
      const FileOutcome want = DecodeLogFile(one, path);
      for (const std::size_t pieceSize : {std::size_t{113}, std::size_t{4096}, std::size_t{1} << 20}) {
        for (const unsigned threads : {1u, 3u}) {
          const std::string what = std::string(log.name) + ", " + run.name + ", pieces of " +
                                   std::to_string(pieceSize) + " on " + std::to_string(threads) + " threads";
          DecodingState many;
          prepare(many, run.capacity, run.before, run.longerEarlierRun ? earlier : "");
          const InputFile input(path);
          const std::optional<FileOutcome> got =
              decodeIntoTableInPieces(many, input, {.threads = threads, .pieceSize = pieceSize}, 0);
          ASSERT_TRUE(got) << what;
          expectSameTable(one, want, many, *got, what);
        }
      }
    }
  }
}

// Small files, pipes and FIFOs are left to the one-thread path, untouched.
TEST(TablePieces, LeaveSmallFilesAndFifosAlone) {
  test::TempDir dir;
  const std::string path = dir.file("small.kss");
  const Bytes log = sample::generate({.seed = 5, .telemetryFrames = 50}).bytes;
  test::writeFile(path, log);
  DecodingState state;
  EXPECT_FALSE(decodeIntoTableInPieces(state, InputFile(path), {}, log.size() + 1));
  if (test::kHaveFifos) {
    const std::string fifo = dir.file("fifo");
    ASSERT_TRUE(test::makeFifo(fifo));
    EXPECT_FALSE(decodeIntoTableInPieces(state, InputFile(fifo), {}, 0));
  }
  EXPECT_EQ(state.recordCount, 0);
  EXPECT_TRUE(decodeIntoTableInPieces(state, InputFile(path), {}, log.size()));
  EXPECT_EQ(state.recordCount, 50);
}

// A run stopped between pieces keeps the records before the stop, and nothing after it.
TEST(TablePieces, AStopKeepsTheRecordsSoFar) {
  test::TempDir dir;
  const std::string path = dir.file("log.kss");
  test::writeFile(path, sample::generate({.seed = 6, .telemetryFrames = 3000}).bytes);
  DecodingState one;
  (void)DecodeLogFile(one, path);
  DecodingState many;
  std::vector<std::uint64_t> told;
  const std::optional<FileOutcome> got = decodeIntoTableInPieces(
      many, InputFile(path),
      {.threads = 2, .pieceSize = 4096, .onProgress = [&](const FileOutcome& soFar) {
         told.push_back(soFar.bytesRead);
         return many.recordCount < 100;
       }},
      0);
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->stopped);
  EXPECT_GE(many.recordCount, 100);
  EXPECT_LT(many.recordCount, 200);
  EXPECT_EQ(many.RecordTable.size(), many.recordCount);
  for (int n = 1; n <= many.recordCount; ++n) {
    ASSERT_EQ(many.RecordTable.stamp(n), one.RecordTable.stamp(n)) << n;
    const auto a = one.RecordTable.frame(n);
    ASSERT_TRUE(std::equal(a.begin(), a.end(), many.RecordTable.frame(n).begin())) << n;
  }
  ASSERT_FALSE(told.empty());
  EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
  EXPECT_EQ(got->bytesRead, told.back());
}

// A table that cannot grow (memory ran out) keeps the run's first records without a gap, and
// every frame after them is told as left out for want of memory, never as beyond the capacity,
// on one thread as on several, and through the next file of the run.
TEST(TablePieces, MemoryRunningOutIsToldApartFromTheCapacity) {
  test::TempDir dir;
  const std::vector<std::string> paths = {dir.file("a.kss"), dir.file("b.kss")};
  for (std::size_t i = 0; i < paths.size(); ++i) {
    test::writeFile(paths[i], sample::generate({.seed = 11 + i, .telemetryFrames = 3000}).bytes);
  }
  DecodingState all;
  all.recordCapacity = 100'000;
  (void)decodeRun(all, paths);
  ASSERT_EQ(all.recordCount, 6000);
  const struct {
    const char* name;
    bool pieces;
    PieceOptions options;
  } ways[] = {
      {"one thread", false, {}},
      {"small pieces on 3 threads", true, {.threads = 3, .pieceSize = 4096}},
      {"pieces on 1 thread", true, {.threads = 1, .pieceSize = 65536}},
  };
  for (const auto& way : ways) {
    DecodingState state;
    state.recordCapacity = 100'000;
    state.RecordTable.limitGrowth(2048);
    BatchHooks hooks;
    hooks.decodeOtherwise = [&](InputFile& input) {
      return way.pieces ? decodeIntoTableInPieces(state, input, way.options, 0) : std::nullopt;
    };
    const RunOutcome run = decodeRun(state, paths, {}, hooks);
    const int kept = state.recordCount;
    ASSERT_GT(kept, 0) << way.name;
    ASSERT_LE(kept, 2048) << way.name;
    ASSERT_EQ(state.RecordTable.size(), kept) << way.name;
    for (int n = 1; n <= kept; ++n) {
      const auto a = all.RecordTable.frame(n);
      const auto b = state.RecordTable.frame(n);
      ASSERT_TRUE(std::equal(a.begin(), a.end(), b.begin())) << way.name << " record " << n;
    }
    EXPECT_TRUE(state.tableOutOfMemory) << way.name;
    EXPECT_EQ(run.counts.telemetryFrames, 6000u) << way.name;
    EXPECT_EQ(run.counts.beyondCapacity, 0u) << way.name;
    EXPECT_EQ(run.counts.leftOutForMemory, static_cast<std::uint64_t>(6000 - kept)) << way.name;
    EXPECT_EQ(problemSummary(run.counts, state.recordCapacity, kept),
              "out of memory after " + std::to_string(kept) + " records: " + std::to_string(6000 - kept) +
                  " frames left out")
        << way.name;
  }
}

}  // namespace
}  // namespace velmora4
