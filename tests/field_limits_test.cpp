// SPDX-License-Identifier: GPL-3.0-or-later
// The limits file: what its lines mean, which lines are told as bad, and the level a value has.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <sstream>
#include <thread>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "decoder/field_catalogue.h"
#include "decoder/field_limits.h"
#include "decoder/text_conversions.h"
#include "tests/test_support.h"

namespace velmora4 {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The input mixes a byte order mark, CRLF, bare CR and LF line ends, tabs, an upper-case key and a
// lower-case caption; none of them may raise a message, and the caption "torqcoil temp x" must
// land on Field::TorqueCoilTemperatureX.
TEST(Limits, GoodLinesSetTheirFieldsRanges) {
  const ParsedLimits parsed = parseLimits(
      "\xEF\xBB\xBF# batteries, in a file with a byte order mark\r\n"
      "[Batt #1 Voltage]  # comments may follow\r\n"
      "warning = 7.2 .. 8.3 ; a range too\r\n"
      "  ALARM=7..8.4  \r\n"
      "\n"
      "; temperatures, an open end each\r"
      "[torqcoil temp x]\r"
      "alarm\t=\t..\t60\t# tabs\r"
      "[GPS Board Stat]\n"
      "warning = 1 .. 1\n"
      "warning = 0.5 ..\n");  // the last of repeated keys wins
  // gtest builds the streamed text only when the expectation fails, so front() is reached only
  // when messages holds an element.
  EXPECT_TRUE(parsed.messages.empty()) << parsed.messages.front().line << ": " << parsed.messages.front().text;
  const FieldLimit& battery = parsed.limits[fieldIndex(Field::Batt1Voltage)];
  EXPECT_EQ(battery.warning, (LimitRange{7.2, 8.3}));
  EXPECT_EQ(battery.alarm, (LimitRange{7.0, 8.4}));
  EXPECT_EQ(parsed.limits[fieldIndex(Field::TorqueCoilTemperatureX)].alarm, (LimitRange{-kInf, 60}));
  EXPECT_FALSE(parsed.limits[fieldIndex(Field::TorqueCoilTemperatureX)].warning);
  // GPS Board Stat gets two warning lines; the second, "0.5 ..", replaces "1 .. 1", and its open
  // high end becomes kInf.
  EXPECT_EQ(parsed.limits[fieldIndex(Field::GpsBoardStatus)].warning, (LimitRange{0.5, kInf}));
  // A field no section names keeps an unset range, which tests false.
  EXPECT_FALSE(parsed.limits[fieldIndex(Field::Batt2Voltage)].warning);
}

// Each bad line sits between a comment line and a good section, so the checks show where it is
// reported and that parsing goes on past it.
TEST(Limits, BadLinesAreToldByNumberAndOtherwiseIgnored) {
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"warning = 7 .. 8", "a range before any [field caption] section"},
      {"[Batt #1 Voltage", "a section is written [field caption]"},
      {"[Batt #1 Voltage] Temp", "a section is written [field caption]"},
      {"[Batt #1 Voltage]\nwarning = 7 .. 8 x", "not a number: '8 x'"},
      {"[Batt #9 Voltage]", "no field is called 'Batt #9 Voltage'"},
      {"[Batt #1 Voltage]\nlimit = 7 .. 8", "expected 'warning = LOW .. HIGH' or 'alarm = LOW .. HIGH'"},
      {"[Batt #1 Voltage]\nwarning 7 .. 8", "expected 'warning = LOW .. HIGH' or 'alarm = LOW .. HIGH'"},
      {"[Batt #1 Voltage]\nwarning = 7 8", "a range is written LOW .. HIGH, not '7 8'"},
      {"[Batt #1 Voltage]\nwarning = 7,2 .. 8", "not a number: '7,2'"},
      {"[Batt #1 Voltage]\nwarning = nan .. 8", "not a number: 'nan'"},
      {"[Batt #1 Voltage]\nwarning = 9 .. 8", "the range's low end lies above its high end"},
      {"[Batt #1 Voltage]\nwarning = ..", "a range needs at least one end"},
  };
  for (const auto& c : cases) {
    const std::string text = std::string("# first line\n") + c.line + "\n[Batt #2 Voltage]\nalarm = 1 .. 2\n";
    const ParsedLimits parsed = parseLimits(text);
    ASSERT_EQ(parsed.messages.size(), 1u) << c.line;
    EXPECT_EQ(parsed.messages[0].text, c.message) << c.line;
    const int lines = 2 + (std::string(c.line).find('\n') != std::string::npos ? 1 : 0);
    EXPECT_EQ(parsed.messages[0].line, lines) << c.line;
    // A rejected line sets nothing, and the section that follows still applies, so one bad line
    // costs only itself.
    EXPECT_FALSE(parsed.limits[fieldIndex(Field::Batt1Voltage)].warning) << c.line;
    EXPECT_EQ(parsed.limits[fieldIndex(Field::Batt2Voltage)].alarm, (LimitRange{1, 2})) << c.line;
  }
  // Lines under an unknown field are not told once more each.
  EXPECT_EQ(parseLimits("[Nothing]\nwarning = 1 .. 2\nalarm = 0 .. 3\n").messages.size(), 1u);
}

// What a file holds is echoed to a terminal: escape sequences and huge lines must not reach it raw.
TEST(Limits, WhatIsQuotedFromALineIsEscapedAndCut) {
  // The caption is far longer than kQuotedMost, so the message keeps only kQuotedMost characters
  // and appends "...".
  const std::string longName(64 * 1024 - 10, 'A');
  // ESC, BEL, a lone 0x9B byte and the two-byte sequence C2 9B all come out as \xHH text. A
  // two-byte UTF-8 character that prints is kept as is, and a backslash is doubled so escapes stay
  // unambiguous.
  const struct {
    std::string line;
    std::string message;
  } cases[] = {
      {"[\x1B[31mBatt\x07]", "no field is called '\\x1B[31mBatt\\x07'"},
      {"[" + longName + "]", "no field is called '" + std::string(kQuotedMost, 'A') + "'..."},
      {"[Batt #1 Voltage]\nwarning = 7 .. \x9B" "31m8", "not a number: '\\x9B31m8'"},
      {"[Batt #1 Voltage]\nalarm = 7 \xC2\x9B" "8", "a range is written LOW .. HIGH, not '7 \\xC2\\x9B8'"},
      {"[Batt #1 Voltage]\nalarm = \xC2\xB0" "C\\", "a range is written LOW .. HIGH, not '\xC2\xB0" "C\\\\'"},
  };
  for (const auto& c : cases) {
    // Only the message text is checked here, not its line number.
    const ParsedLimits parsed = parseLimits(c.line + "\n[Batt #2 Voltage]\nalarm = 1 .. 2\n");
    ASSERT_EQ(parsed.messages.size(), 1u) << c.message;
    EXPECT_EQ(parsed.messages[0].text, c.message);
  }
  // A cut never splits a character.
  EXPECT_EQ(quotedForMessage("ab\xC2\xB0" "cd", 3), "'ab\xC2\xB0'...");
  // A string exactly at the limit gets no "...".
  EXPECT_EQ(quotedForMessage("ab", 2), "'ab'");
}

TEST(Limits, ASectionGivenAgainIsToldAndItsRangesWin) {
  const ParsedLimits parsed = parseLimits(
      "[Batt #1 Voltage]\nwarning = 7 .. 8\nalarm = 6 .. 9\n[Batt #2 Voltage]\nalarm = 1 .. 2\n"
      "[batt #1 voltage]\nwarning = 7.5 .. 8\n");
  ASSERT_EQ(parsed.messages.size(), 1u);
  EXPECT_EQ(parsed.messages[0].line, 6);
  EXPECT_EQ(parsed.messages[0].text,
            "[Batt #1 Voltage] again (first on line 1): a range given here replaces the one given before");
  EXPECT_EQ(parsed.limits[fieldIndex(Field::Batt1Voltage)].warning, (LimitRange{7.5, 8}));
  // The second section gives only a warning, so the alarm from the first section stays.
  EXPECT_EQ(parsed.limits[fieldIndex(Field::Batt1Voltage)].alarm, (LimitRange{6, 9}));  // not given again: kept
}

TEST(Limits, TextInUtf16IsToldOnceAndGivesNoRanges) {
  std::string text;
  // Appending a zero byte after each character builds UTF-16LE text without a byte order mark.
  for (const char c : std::string_view("[Batt #1 Voltage]\nalarm = 7 .. 8\n[Nope]\n")) (text += c) += '\0';
  // The three files are LE with its mark, LE bare, and BE with its mark. The BE one is FE FF
  // followed by the LE bytes, shifted one place by the leading zero and shortened by the final
  // zero, so each character comes after its zero byte.
  for (const std::string& file : {"\xFF\xFE" + text, text, std::string("\xFE\xFF\0", 3) + text.substr(0, text.size() - 1)}) {
    const ParsedLimits parsed = parseLimits(file);
    ASSERT_EQ(parsed.messages.size(), 1u);
    EXPECT_EQ(parsed.messages[0].line, 1);
    EXPECT_TRUE(parsed.limits.empty());
  }
}

TEST(Limits, TheSampleLimitsFileReadsWithoutAMessage) {
  // This guards the sample file kept with the sources against drifting out of the format.
  const ParsedLimits parsed = parseLimits(test::readFile(std::string(VELMORA4_SOURCE_DIR) + "/examples/limits.ini"));
  EXPECT_TRUE(parsed.messages.empty());
  EXPECT_TRUE(parsed.limits[fieldIndex(Field::Batt2Voltage)].alarm);
  EXPECT_TRUE(parsed.limits[fieldIndex(Field::TorqueCoilTemperatureZ)].warning);
}

// Both ends of a range are inclusive. A value inside both ranges is Normal, inside the alarm range
// only is Warning, and outside the alarm range is Alarm. For example, 8.4 lies above the warning
// high of 8.3 but on the alarm high of 8.4, so it is a Warning.
TEST(Limits, LevelOfAValue) {
  FieldLimits limits;
  limits[0].warning = LimitRange{7.2, 8.3};
  limits[0].alarm = LimitRange{7.0, 8.4};
  limits[1].alarm = LimitRange{-kInf, 60};
  const struct {
    std::size_t field;
    double value;
    LimitLevel want;
  } cases[] = {
      {0, 7.2, LimitLevel::Normal},  {0, 8.3, LimitLevel::Normal},   {0, 7.1, LimitLevel::Warning},
      {0, 8.4, LimitLevel::Warning}, {0, 8.41, LimitLevel::Alarm},   {0, 6.9, LimitLevel::Alarm},
      {0, NAN, LimitLevel::Alarm},   {1, -1e300, LimitLevel::Normal}, {1, 60.5, LimitLevel::Alarm},
      {2, 1e300, LimitLevel::Normal},  // no range: always normal
  };
  for (const auto& c : cases) EXPECT_EQ(limits.level(c.field, c.value), c.want) << c.field << " " << c.value;
  // empty() turns false once any range is set.
  EXPECT_FALSE(limits.empty());
  EXPECT_TRUE(FieldLimits{}.empty());
  EXPECT_EQ(rangeText(LimitRange{7, 8.4}), "7 .. 8.4");
  // An open low end is left out of the text rather than printed as -inf.
  EXPECT_EQ(rangeText(LimitRange{-kInf, 60}), ".. 60");
  // The second argument replaces the decimal point, so a range reads like the values shown beside
  // it.
  EXPECT_EQ(rangeText(LimitRange{7, 8.4}, ","), "7 .. 8,4");  // as the value it goes with
}

TEST(Limits, RecordsWithAlarmsAreCountedOnceEachWithinTheRange) {
  FieldLimits limits;
  limits[0].warning = LimitRange{7.2, 8.3};
  limits[0].alarm = LimitRange{7.0, 8.4};
  limits[3].alarm = LimitRange{-kInf, 60};
  // Field 10's range is open at both ends, so only NaN can fall outside it.
  limits[10].alarm = LimitRange{-kInf, kInf};
  DecodingState state;
  for (int n = 1; n <= 5; ++n) {
    ASSERT_TRUE(test::appendBlankRecord(state.RecordTable));
    test::setReading(state.RecordTable, n, 0, 800);  // 8 V
  }
  // With 800 read as 8 V, 835 is 8.35. That is above the warning high of 8.3 but within the alarm
  // high of 8.4, so record 2 has no alarm.
  test::setReading(state.RecordTable, 2, 0, 835);  // a warning only
  test::setReading(state.RecordTable, 3, 0, 690);  // two alarms in one record
  test::setReading(state.RecordTable, 3, 3, 70);
  test::setReading(state.RecordTable, 4, 10, NAN);  // not a number is outside every range
  const struct {
    int first, last, want;
  } cases[] = {{1, 5, 2}, {3, 3, 1}, {4, 5, 1}, {1, 2, 0}, {0, 5, 2}, {5, 4, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(recordsWithAlarms(limits, state, c.first, c.last), c.want) << c.first << "-" << c.last;
  }
  EXPECT_EQ(recordsWithAlarms(FieldLimits{}, state, 1, 5), 0);
}

// The nearest record with a warning or an alarm, or an alarm only, on the fields asked.
TEST(Limits, TheNearestRecordAtALevelIsFoundEitherWayOnTheFieldsAsked) {
  // Records 2, 5 and 7 hold a warning, a field-3 alarm and a field-0 alarm.
  FieldLimits limits;
  limits[0].warning = LimitRange{7.2, 8.3};
  limits[0].alarm = LimitRange{7.0, 8.4};
  limits[3].alarm = LimitRange{-kInf, 60};
  DecodingState state;
  for (int n = 1; n <= 9; ++n) {
    ASSERT_TRUE(test::appendBlankRecord(state.RecordTable));
    test::setReading(state.RecordTable, n, 0, 800);
  }
  test::setReading(state.RecordTable, 2, 0, 835);  // a warning
  test::setReading(state.RecordTable, 5, 3, 70);   // an alarm of field 3
  test::setReading(state.RecordTable, 7, 0, 690);  // an alarm of field 0
  const std::vector<int> both{0, 3};
  const std::vector<int> first{0};
  const std::vector<int> unwatched{1, 2};
  const struct {
    // The cases hold references to the vectors above, which outlive the array.
    const std::vector<int>& fields;
    LimitLevel level;
    int from;
    bool forward;
    int want;
  } cases[] = {
      {both, LimitLevel::Warning, 0, true, 2},   {both, LimitLevel::Warning, 2, true, 5},
      {both, LimitLevel::Alarm, 0, true, 5},     {first, LimitLevel::Alarm, 0, true, 7},
      {first, LimitLevel::Warning, 3, true, 7},  {both, LimitLevel::Warning, 7, true, 0},
      {both, LimitLevel::Warning, 9, false, 7},  {both, LimitLevel::Warning, 7, false, 5},
      {first, LimitLevel::Warning, 7, false, 2}, {both, LimitLevel::Alarm, 5, false, 0},
      {unwatched, LimitLevel::Warning, 0, true, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nearestRecordAtLevel(limits, state.RecordTable, c.fields, c.level, c.from, c.forward, 9), c.want)
        << c.fields.size() << " fields, level " << static_cast<int>(c.level) << " from " << c.from
        << (c.forward ? " on" : " back");
  }
  // The last argument bounds the search: with 4, the warning at 2 is found, but the alarm at 5
  // lies beyond it and gives 0.
  EXPECT_EQ(nearestRecordAtLevel(limits, state.RecordTable, both, LimitLevel::Warning, 0, true, 4), 2);
  EXPECT_EQ(nearestRecordAtLevel(limits, state.RecordTable, both, LimitLevel::Alarm, 0, true, 4), 0);  // beyond the run shown
}

TEST(Limits, AFileThatCannotBeReadIsToldAndBadLinesByTheirNumber) {
  test::TempDir dir;
  std::ostringstream messages;
  std::string error;
  // On failure, error carries the reason and nothing is written to messages.
  EXPECT_FALSE(readLimitsFile(dir.path().string(), messages, error));  // a folder opens, but is no file
  EXPECT_EQ(error, "Is a directory");
  EXPECT_FALSE(readLimitsFile(dir.file("missing.ini"), messages, error));
  EXPECT_EQ(error, test::missingFileText());
  EXPECT_EQ(messages.str(), "");

  test::writeFile(dir.file("limits.ini"), std::string_view("[Batt #1 Voltage]\nalarm = 7 8\nwarning = 7.2 .. 8.3\n"));
  const auto read = readLimitsFile(dir.file("limits.ini"), messages, error);
  ASSERT_TRUE(read);
  EXPECT_EQ((*read)[0].warning, (LimitRange{7.2, 8.3}));
  EXPECT_EQ(messages.str(), dir.file("limits.ini") + ":2: a range is written LOW .. HIGH, not '7 8'\n");
}

#ifndef _WIN32
// A pipe (as `--limits <(...)` or /dev/stdin gives one) is read to its end, however late its
// writer writes; one that closes at once reads as empty.
TEST(Limits, APipeIsReadToTheEndOfASlowWriter) {
  // With a 300 ms delay the writer stalls before each write. The first 18 bytes are exactly the
  // section line, so the range line arrives only later and a reader that stopped early would miss
  // it.
  for (const int delayMs : {0, 300}) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::thread writer([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
      const std::string_view text = "[Batt #1 Voltage]\nwarning = 7.2 .. 8.3\n";
      EXPECT_EQ(write(ends[1], text.data(), 18), 18);
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
      EXPECT_EQ(write(ends[1], text.data() + 18, text.size() - 18), static_cast<ssize_t>(text.size() - 18));
      close(ends[1]);
    });
    std::ostringstream messages;
    std::string error;
    // The read end is reached through its /dev/fd path, as a shell process substitution would give
    // it.
    const auto read = readLimitsFile("/dev/fd/" + std::to_string(ends[0]), messages, error);
    writer.join();
    // The read end is closed only after join, so the writer never writes to a pipe with no reader,
    // which on POSIX raises SIGPIPE.
    close(ends[0]);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ((*read)[0].warning, (LimitRange{7.2, 8.3})) << delayMs << " ms";
    EXPECT_EQ(messages.str(), "");
  }
}
#endif

}  // namespace
}  // namespace velmora4
