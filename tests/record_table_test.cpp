// SPDX-License-Identifier: GPL-3.0-or-later
// The record table as the window reads it: every record back from its kept frame as the decoder
// made it, stamps back from their compact store, and the summaries' answers for any rows equal to
// a row-by-row count over the same values.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <cstring>
#include <random>

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "decoder/field_catalogue.h"
#include "decoder/kiss_decoder.h"
#include "decoder/stamp_time.h"
#include "tests/test_support.h"
#include "tools/sample_log.h"

namespace velmora4 {
namespace {

TEST(RecordTable, GivesBackEveryRecordAsTheDecoderMadeIt) {
  const sample::Log log = sample::generate({.seed = 5, .telemetryFrames = 300, .stampEvery = 3});
  DecodingState state;
  (void)decodeLogBytes(state, log.bytes);
  ASSERT_EQ(state.recordCount, 300);
  for (int n = 1; n <= state.recordCount; ++n) {
    const TelemetryRecord r = state.record(n);
    const TelemetryRecord& want = log.expected[static_cast<std::size_t>(n - 1)];
    EXPECT_EQ(r.stamp, want.stamp) << n;
    EXPECT_EQ(r.source, want.source) << n;
    for (int f = 0; f < kFieldCount; ++f) {
      // Bit for bit: a NaN reading stays the same NaN.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(r.values[static_cast<std::size_t>(f)]),
                std::bit_cast<std::uint64_t>(state.RecordTable.value(n, f)))
          << n << " " << f;
    }
    EXPECT_EQ(r.values, want.values) << n;
  }
}

TEST(StampStore, GivesBackEachStampAndKeepsThemWhenCut) {
  std::mt19937 random(7);
  std::vector<std::string> stamps;
  StampStore store;
  for (int i = 0; i < 100; ++i) {
    // Neighbours that share much, little or nothing; some long, some empty.
    std::string s = i % 7 == 0 ? std::string() : "\t04.02.2016 12:" + std::to_string(10 + i % 50) + ":00.000 UTC";
    if (i % 11 == 0) s += std::string(200 + i, static_cast<char>('a' + i % 26));
    if (i % 13 == 0) s = "x";
    stamps.push_back(s);
    store.push_back(s);
  }
  for (std::size_t i = 0; i < stamps.size(); ++i) EXPECT_EQ(store[i], stamps[i]) << i;
  EXPECT_EQ(store.times()[1], *stampMilliseconds(stamps[1]));
  EXPECT_EQ(store.times()[0], StampStore::kNoTime);
  for (const std::size_t keep : {std::size_t{1}, std::size_t{16}, std::size_t{17}, std::size_t{50}}) {
    StampStore cut;
    for (const std::string& s : stamps) cut.push_back(s);
    cut.truncate(keep);
    cut.push_back("\tnew");
    ASSERT_EQ(cut.size(), keep + 1);
    for (std::size_t i = 0; i < keep; ++i) EXPECT_EQ(cut[i], stamps[i]) << keep << " " << i;
    EXPECT_EQ(cut[keep], "\tnew");
  }
}

// A table of random frames in which ties, NaNs, infinities and runs of equal values all occur.
class SummarisedTable : public ::testing::Test {
 protected:
  void fill(int records, std::uint32_t seed) {
    std::mt19937 random(seed);
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 0.0f, 1.0f, -0.0f};
    state.RecordTable.truncate(0);
    for (int n = 1; n <= records; ++n) {
      std::array<std::uint8_t, kTelemetryFrameLength> frame{};
      for (auto& b : frame) b = static_cast<std::uint8_t>(random() % 4);  // few values: many ties
      for (const FieldDescriptor& d : FieldCatalogue) {
        if (d.reading != FieldReading::Single) continue;
        float v = static_cast<float>(static_cast<int>(random() % 2001) - 1000) / 8.0f;
        if (random() % 50 == 0) v = specials[random() % std::size(specials)];
        if (n > records / 2 && n < records / 2 + 300) v = std::numeric_limits<float>::quiet_NaN();  // none a number
        std::memcpy(frame.data() + d.position - 1, &v, sizeof v);
      }
      for (const int p : {12, 16, 20}) frame[static_cast<std::size_t>(p)] = static_cast<std::uint8_t>(random());
      ASSERT_TRUE(state.RecordTable.append(frame, "s"));
    }
  }

  // Row by row, as a chart column and the statistics took them before there were summaries.
  void expectRowsAgree(int field, int first, int last) {
    std::vector<double> values;
    for (int n = first; n <= last; ++n) values.push_back(state.RecordTable.value(n, field));
    ColumnWant want;
    for (std::size_t k = 0; k < values.size(); ++k) want.add(static_cast<int>(k), values[k]);
    const RowExtremes got = state.RecordTable.extremes(field, first, last);
    const std::string where = std::to_string(field) + ": " + std::to_string(first) + "-" + std::to_string(last);
    ASSERT_EQ(got.finite, want.finite) << where;
    if (want.finite) {
      EXPECT_EQ(got.min, want.min) << where;
      EXPECT_EQ(got.max, want.max) << where;
      EXPECT_EQ(got.minFirst, want.minAt <= want.maxAt) << where;
    }
    const RowTotals totals = state.RecordTable.totals(field, first, last);
    EXPECT_EQ(totals.frames, values.size()) << where;
    EXPECT_EQ(totals.numbers, want.numbers) << where;
    if (FieldCatalogue[static_cast<std::size_t>(field)].kind == DisplayKind::OnOff) {
      EXPECT_EQ(totals.on, static_cast<std::size_t>(std::count(values.begin(), values.end(), 1.0))) << where;
      EXPECT_EQ(totals.off, static_cast<std::size_t>(std::count(values.begin(), values.end(), 0.0))) << where;
    }
    if (want.numbers > 0) {
      EXPECT_EQ(totals.min, want.min) << where;
      EXPECT_EQ(totals.max, want.max) << where;
      EXPECT_NEAR(totals.mean, want.sum / static_cast<double>(want.numbers), 1e-9 * (1 + std::fabs(totals.mean)))
          << where;
    }
  }

  struct ColumnWant {
    bool finite = false;
    double min = 0, max = 0, sum = 0;
    int minAt = 0, maxAt = 0;
    std::size_t numbers = 0;
    void add(int k, double v) {
      if (!std::isfinite(v)) return;
      if (!finite || v < min) min = v, minAt = k;
      if (!finite || v > max) max = v, maxAt = k;
      finite = true;
      sum += v;
      ++numbers;
    }
  };

  DecodingState state;
};

TEST_F(SummarisedTable, AnyRowsOfAnyFieldAnswerAsRowByRow) {
  fill(3 * 4096 + 777, 11);
  std::mt19937 random(3);
  const int size = state.RecordTable.size();
  for (int field = 0; field < kFieldCount; ++field) {
    // Whole groups, whole blocks, edges on both sides, single rows, all rows.
    expectRowsAgree(field, 1, size);
    expectRowsAgree(field, 1, 4096);
    expectRowsAgree(field, 65, 128);
    expectRowsAgree(field, size, size);
    for (int k = 0; k < 6; ++k) {
      const int a = 1 + static_cast<int>(random() % static_cast<unsigned>(size));
      const int b = 1 + static_cast<int>(random() % static_cast<unsigned>(size));
      expectRowsAgree(field, std::min(a, b), std::max(a, b));
    }
  }
}

// Rows split into runs at any place, their totals added, answer as the rows asked for at once:
// the statistics of frames that are several runs of records.
TEST_F(SummarisedTable, TotalsOfRunsAddUpToTheTotalsOfAllTheirRows) {
  fill(2 * 4096 + 300, 17);
  const int size = state.RecordTable.size();
  for (const int field : {0, 2, 10, 26, 29}) {
    const RowTotals all = state.RecordTable.totals(field, 1, size);
    for (const std::vector<int> cuts : {std::vector<int>{1}, {4096}, {70, 4100, 4101}, {size - 1}}) {
      RowTotals added;
      int first = 1;
      for (const int cut : cuts) {
        addTotals(added, state.RecordTable.totals(field, first, cut), field);
        first = cut + 1;
      }
      addTotals(added, state.RecordTable.totals(field, first, size), field);
      const std::string where = std::to_string(field) + " cut at " + std::to_string(cuts.front());
      EXPECT_EQ(added.frames, all.frames) << where;
      EXPECT_EQ(added.numbers, all.numbers) << where;
      EXPECT_EQ(added.on, all.on) << where;
      EXPECT_EQ(added.off, all.off) << where;
      EXPECT_EQ(added.min, all.min) << where;
      EXPECT_EQ(added.max, all.max) << where;
      EXPECT_EQ(added.mean, all.mean) << where;  // exactly: the sums add, not the means
    }
  }
}

TEST_F(SummarisedTable, AnswersFollowTheTableAsItIsCutGrownAndChanged) {
  fill(9000, 12);
  (void)state.RecordTable.extremes(0, 1, 9000);  // summaries made
  state.RecordTable.truncate(5000);              // within a group
  for (int n = 0; n < 3000; ++n) ASSERT_TRUE(test::appendBlankRecord(state.RecordTable));
  test::setReading(state.RecordTable, 100, 0, 65535);
  test::setReading(state.RecordTable, 4200, 10, -1e30);
  state.RecordTable.summarize(2);
  for (const int field : {0, 10, 29}) {
    expectRowsAgree(field, 1, 8000);
    expectRowsAgree(field, 4000, 7000);
  }
  EXPECT_EQ(state.RecordTable.extremes(0, 1, 8000).max, 655.35);
}

TEST_F(SummarisedTable, RunsOfMoreThanAQuarterMillionRowsAnswerAsRowByRow) {
  // Summaries of 64 groups of 4096 rows come into play; a cut inside the second drops it.
  constexpr int kSpan = 64 * 4096;
  fill(2 * kSpan + 5000, 13);
  state.RecordTable.summarize(2);
  for (const int field : {0, 10, 29}) {
    expectRowsAgree(field, 1, 2 * kSpan + 5000);
    expectRowsAgree(field, 4096 * 3 + 17, kSpan * 2 + 100);
  }
  state.RecordTable.truncate(kSpan + 9000);
  for (int n = 0; n < kSpan; ++n) ASSERT_TRUE(test::appendBlankRecord(state.RecordTable));
  test::setReading(state.RecordTable, kSpan + 20000, 0, 65535);
  state.RecordTable.summarize(2);
  expectRowsAgree(0, 1, 2 * kSpan + 9000);
  EXPECT_EQ(state.RecordTable.extremes(0, kSpan + 1, 2 * kSpan).max, 655.35);
}

#ifndef _WIN32
// Summaries asked for on several threads when no thread can be had (memory short) are made on
// this one: std::system_error must not end the process. In a child process whose address space
// has no room left for a thread's stack.
TEST_F(SummarisedTable, NoThreadToBeHadSummarisesOnThisOne) {
  if (!test::kCanLimitAddressSpace) GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here";
  constexpr int kRows = 40 * 4096;  // groups enough for four threads
  fill(kRows, 21);
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  for (int n = 1; n <= kRows; ++n) {
    const double v = state.RecordTable.value(n, 0);
    if (std::isfinite(v)) low = std::min(low, v), high = std::max(high, v);
  }
  // Summaries made, then cut back to the first group: their memory stays, so that making
  // them again takes nothing but threads.
  state.RecordTable.summarize(1);
  std::array<std::uint8_t, kTelemetryFrameLength> same{};
  std::copy_n(state.RecordTable.frame(4097).begin(), kTelemetryFrameLength, same.begin());
  state.RecordTable.replaceFrame(4097, same);
  const pid_t child = fork();
  if (child == 0) {
    const rlimit limit{test::addressSpaceInUse() + (std::size_t{2} << 20), RLIM_INFINITY};  // no 8 MB stack
    if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
    state.RecordTable.summarize(4);
    const RowExtremes got = state.RecordTable.extremes(0, 1, kRows);
    std::_Exit(got.min == low && got.max == high ? 0 : 2);
  }
  ASSERT_GT(child, 0);
  EXPECT_EQ(test::waitForExit(child), 0);
}
#endif

// Outside a range: as a search row by row finds it, from any row, either way, NaNs, infinities,
// groups and quarter-million spans included.
TEST_F(SummarisedTable, TheNearestRowOutsideARangeIsTheOneARowByRowSearchFinds) {
  constexpr int kSpan = 64 * 4096;
  fill(kSpan + 3 * 4096 + 100, 14);
  const int size = state.RecordTable.size();
  const auto byRows = [&](int field, double low, double high, int from, bool forward) {
    for (int n = forward ? from + 1 : from - 1; n >= 1 && n <= size; n += forward ? 1 : -1) {
      const double v = state.RecordTable.value(n, field);
      if (!(v >= low && v <= high)) return n;
    }
    return 0;
  };
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const struct {
    double low, high;
  } ranges[] = {{-kInf, kInf}, {-100, 100}, {-125, 125}, {0, 1}, {-kInf, 124}, {0, 655.35}, {2, 1}};
  std::mt19937 random(5);
  for (const int field : {0, 10, 17, 29}) {  // a word, singles, a bit
    for (const auto& r : ranges) {
      for (const int from : {0, 1, 64, 4096, kSpan, size, size + 1, 1 + static_cast<int>(random() % 9000u)}) {
        for (const bool forward : {true, false}) {
          EXPECT_EQ(state.RecordTable.nearestOutside(field, r.low, r.high, from, forward, size),
                    byRows(field, r.low, r.high, from, forward))
              << field << " " << r.low << ".." << r.high << " from " << from << (forward ? " on" : " back");
        }
      }
    }
  }
  // The one value outside lies far from where the search starts, either way.
  state.RecordTable.truncate(0);
  for (int n = 0; n < 2 * kSpan; ++n) ASSERT_TRUE(test::appendBlankRecord(state.RecordTable));
  test::setReading(state.RecordTable, kSpan + 77, 0, 900);
  EXPECT_EQ(state.RecordTable.nearestOutside(0, 0, 8.5, 1, true, 2 * kSpan), kSpan + 77);
  EXPECT_EQ(state.RecordTable.nearestOutside(0, 0, 8.5, 2 * kSpan, false, 2 * kSpan), kSpan + 77);
  EXPECT_EQ(state.RecordTable.nearestOutside(0, 0, 8.5, kSpan + 77, true, 2 * kSpan), 0);
  EXPECT_EQ(state.RecordTable.nearestOutside(0, 0, 8.5, 1, true, kSpan + 76), 0);  // beyond the last asked
}

}  // namespace
}  // namespace velmora4
