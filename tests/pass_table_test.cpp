// SPDX-License-Identifier: GPL-3.0-or-later
// The pass table: where a run is split, and each pass's figures, from hand-fed records, from
// generated station logs whose truth is known, and from the example logs.
#include <gtest/gtest.h>

#include <limits>
#include <sstream>

#include "cli/decode_command.h"
#include "decoder/pass_table.h"
#include "decoder/stamp_time.h"
#include "report/pass_report.h"
#include "tests/test_support.h"
#include "tools/sample_log.h"

namespace velmora4 {
namespace {

constexpr std::int64_t kT0 = sample::kPassEpochMs;
std::int64_t at(double seconds) { return kT0 + static_cast<std::int64_t>(seconds * 1000); }

// Spacing spread over the frames a stamp carries; silences and missed frames from it.
TEST(PassTable, SplitsAtTheGapAndEstimatesWhatWasMissed) {
  PassTable table;
  // Four frames per stamp, stamps 40 s apart: 10 s a frame. One stamp of four is missing.
  for (const double s : {0.0, 40.0, 120.0, 160.0}) {
    for (int k = 0; k < 4; ++k) table.addRecord(at(s));
  }
  // An orbit later, a stamp per frame, one frame lost; then a clock set back a little.
  for (const double s : {6000.0, 6010.0, 6030.0, 6040.0, 6035.0}) table.addRecord(at(s));
  const std::vector<PassFigures> passes = table.passes();
  ASSERT_EQ(passes.size(), 2u);
  const PassFigures& first = passes[0];
  EXPECT_EQ(first.number, 1);
  EXPECT_EQ(first.startMs, at(0));
  EXPECT_EQ(first.endMs, at(160));
  EXPECT_EQ(first.seconds(), 160.0);
  EXPECT_EQ(first.frames, 16u);
  EXPECT_EQ(first.medianSpacing, 10.0);
  EXPECT_EQ(first.longestSilence, 80.0);
  EXPECT_EQ(first.missed, 4u);
  EXPECT_EQ(std::pair(first.firstRecord, first.lastRecord), std::pair(1, 16));
  const PassFigures& second = passes[1];
  EXPECT_EQ(std::pair(second.firstRecord, second.lastRecord), std::pair(17, 21));
  EXPECT_EQ(second.startMs, at(6000));
  EXPECT_EQ(second.endMs, at(6040));
  EXPECT_EQ(second.medianSpacing, 10.0);  // 10, 20, 10: the step back is no silence
  EXPECT_EQ(second.longestSilence, 20.0);
  EXPECT_EQ(second.missed, 1u);
}

TEST(PassTable, RecordsWithoutTimeAndDamageFindTheirPass) {
  PassTable table(60);
  table.addDamaged();  // before the file's first record: the pass of that record
  table.addRecord(std::nullopt);
  table.addRecord(std::nullopt);
  table.addRecord(at(0));
  table.addRecord(std::nullopt);  // carried by the stamp before it
  table.addRecord(at(10));
  table.addDamaged();
  table.endFile();
  table.addDamaged();  // a file of damage alone: the pass the run is in
  table.endFile();
  table.addRecord(at(500));
  table.addDamaged();
  table.endFile();
  const std::vector<PassFigures> passes = table.passes();
  ASSERT_EQ(passes.size(), 3u);
  EXPECT_FALSE(passes[0].startMs);
  EXPECT_FALSE(passes[0].seconds());
  EXPECT_FALSE(passes[0].medianSpacing);
  EXPECT_EQ(passes[0].frames, 2u);
  EXPECT_EQ(passes[0].damaged, 1u);
  EXPECT_EQ(passes[1].frames, 3u);
  EXPECT_EQ(passes[1].damaged, 2u);
  EXPECT_EQ(passes[1].medianSpacing, 5.0);  // two frames under the first stamp
  EXPECT_EQ(passes[1].missed, 0u);
  EXPECT_EQ(passes[2].frames, 1u);
  EXPECT_EQ(passes[2].damaged, 1u);
  EXPECT_FALSE(passes[2].longestSilence);
}

std::string passesOf(std::vector<std::string> args, const std::string& separator = ".") {
  std::string error;
  args.insert(args.begin(), {"--passes", "-o", "-"});
  auto options = parseDecodeArguments(args, error);
  EXPECT_TRUE(options) << error;
  if (!options) return {};
  std::ostringstream out, err;
  EXPECT_EQ(runDecodeCommand(*options, separator, out, err), 0) << err.str();
  return out.str();
}

// A station's logs of three passes with losses and damage: the table says what the plan made.
TEST(PassTable, GeneratedPassesGiveTheirTruth) {
  test::TempDir dir;
  const sample::PassesLog log = sample::generatePasses(test::threePasses());
  test::writeFile(dir.file("station.kss"), log.bytes);
  const std::vector<PassFigures> expected = sample::passFigures(log.truth);
  EXPECT_EQ(log.truth[0].missed, 6u);  // the plan, read by hand
  EXPECT_EQ(log.truth[1].missed, 0u);
  std::ostringstream want;
  writePassesCsv(want, expected, ",");
  EXPECT_EQ(passesOf({"--format", "csv", dir.file("station.kss")}, ","), want.str());
  // Split into two files, the run's table is the same.
  const std::size_t half = log.bytes.size() / 2;
  const std::size_t cut = static_cast<std::size_t>(
      std::find(log.bytes.begin() + static_cast<std::ptrdiff_t>(half), log.bytes.end(), kFend) - log.bytes.begin()) + 1;
  test::writeFile(dir.file("a.kss"), test::Bytes(log.bytes.begin(), log.bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
  test::writeFile(dir.file("b.kss"), test::Bytes(log.bytes.begin() + static_cast<std::ptrdiff_t>(cut), log.bytes.end()));
  EXPECT_EQ(passesOf({dir.file("a.kss"), dir.file("b.kss")}, ","), want.str());
}

TEST(PassTable, TheExampleLogsInBothFormats) {
  const std::string examples = std::string(VELMORA4_SOURCE_DIR) + "/examples/";
  const std::vector<std::string> logs = {examples + "pass1.kss", examples + "pass2.kss", examples + "pass3.kss"};
  std::vector<std::string> args = logs;
  EXPECT_EQ(passesOf(args, ","),
            "Pass;Start;End;Seconds;Frames;Damaged;Duplicates;Median spacing;Longest silence;Missed (est.)\r\n"
            "1;04.02.2016 12:05:49.973 UTC;04.02.2016 12:11:50.838 UTC;360,865;40;0;0;10,022;40,142;0\r\n"
            "2;04.02.2016 12:06:04.750 UTC;04.02.2016 12:15:16.066 UTC;551,316;60;0;0;10,023;50,179;0\r\n"
            "3;04.02.2016 12:01:18.105 UTC;04.02.2016 12:05:18.630 UTC;240,525;25;0;0;10,020;30,102;0\r\n");
  args.insert(args.begin(), {"--format", "jsonl", "--pass-gap", "30"});
  const std::string lines = passesOf(args, ",");  // JSON keeps its point whatever the locale
  EXPECT_EQ(lines.substr(0, lines.find('\n') + 1),
            "{\"pass\":1,\"start\":1454587549973,\"end\":1454587549973,\"seconds\":0.000,\"frames\":4,\"damaged\":0,"
            "\"duplicates\":0,\"median_spacing\":null,\"longest_silence\":null,\"missed_est\":0}\n");
}

// Start and end as the stamps read, for any instant a stamp can name.
TEST(PassTable, TimesAreWrittenAsStampsAreRead) {
  for (const char* text : {"04.02.2016 12:05:49.973 UTC", "31.12.9999 23:59:59.999 UTC", "01.01.0001 00:00:00.000 UTC",
                           "12.04.2262 00:00:00.001 UTC", "31.12.1969 23:59:59.500 UTC"}) {
    const std::optional<std::int64_t> ms = stampMilliseconds(text);
    ASSERT_TRUE(ms) << text;
    EXPECT_EQ(stampTextOf(*ms), text);
  }
}

// The passes a report gives a page: the longest, in pass order; a pass without times last, and
// of equal ones the earlier.
TEST(PassReportPages, TheLongestPassesInPassOrder) {
  const auto pass = [](int number, std::optional<std::int64_t> seconds) {
    PassFigures p;
    p.number = number;
    if (seconds) {
      p.startMs = kT0;
      p.endMs = kT0 + *seconds * 1000;
    }
    return p;
  };
  const std::vector<PassFigures> passes = {pass(1, 30), pass(2, std::nullopt), pass(3, 600), pass(4, 30), pass(5, 0),
                                           pass(6, 120)};
  const struct {
    std::size_t most;
    std::vector<std::size_t> chosen;
  } cases[] = {{1, {2}}, {3, {0, 2, 5}}, {4, {0, 2, 3, 5}}, {5, {0, 2, 3, 4, 5}}, {6, {0, 1, 2, 3, 4, 5}}, {9, {0, 1, 2, 3, 4, 5}}, {0, {}}};
  for (const auto& c : cases) EXPECT_EQ(longestPasses(passes, c.most), c.chosen) << c.most;
}

// A pass page's excursions: every one counted, alarms listed before warnings, at most as many
// as asked for, each level in record then field order; records outside the pass left out.
TEST(PassExcursions, AllAreCountedAndAlarmsComeFirst) {
  FieldLimits limits;
  limits[0].warning = LimitRange{7.2, 8.3};
  limits[0].alarm = LimitRange{7.0, 8.4};
  limits[3].alarm = LimitRange{-std::numeric_limits<double>::infinity(), 60};
  DecodingState state;
  for (int n = 1; n <= 8; ++n) {
    ASSERT_TRUE(test::appendBlankRecord(state.RecordTable));
    test::setReading(state.RecordTable, n, 0, 835);  // 8.35 V: a warning in every record
  }
  test::setReading(state.RecordTable, 6, 3, 70);   // alarms late in the pass
  test::setReading(state.RecordTable, 7, 0, 690);
  test::setReading(state.RecordTable, 7, 3, 70);
  test::setReading(state.RecordTable, 8, 3, 70);  // beyond the pass
  using Listed = std::vector<std::pair<int, int>>;
  const struct {
    std::size_t most;
    Listed listed;  // record and field
  } cases[] = {{2, {{6, 3}, {7, 0}}}, {4, {{6, 3}, {7, 0}, {7, 3}, {1, 0}}}, {0, {}}};
  for (const auto& c : cases) {
    const Excursions found = excursionsOf(state.RecordTable, 1, 7, limits, c.most);
    EXPECT_EQ(found.alarms, 3u);
    EXPECT_EQ(found.warnings, 6u);
    Listed listed;
    for (const Excursion& e : found.listed) listed.emplace_back(e.record, e.field);
    EXPECT_EQ(listed, c.listed) << c.most;
  }
  const Excursions first = excursionsOf(state.RecordTable, 1, 7, limits, 1);
  ASSERT_EQ(first.listed.size(), 1u);
  EXPECT_EQ(first.listed[0].level, LimitLevel::Alarm);
  EXPECT_EQ(first.listed[0].value, 70);
  EXPECT_EQ(excursionsOf(state.RecordTable, 1, 7, FieldLimits{}, 10).total(), 0u);
}

}  // namespace
}  // namespace velmora4
