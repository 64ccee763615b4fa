// SPDX-License-Identifier: GPL-3.0-or-later
// --limits and --records on the command line: the values told, the exit status, the CSV.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "cli/decode_command.h"
#include "cli/record_filters.h"
#include "tests/test_support.h"

namespace velmora4 {
namespace {

const std::string kExamples = std::string(VELMORA4_SOURCE_DIR) + "/examples/";

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

Outcome decode(const std::vector<std::string>& args) {
  Outcome run;
  std::string error;
  const auto options = parseDecodeArguments(args, error);
  if (!options) {
    run.status = kExitUsage;
    run.err = error;
    return run;
  }
  std::ostringstream out, err;
  run.status = runDecodeCommand(*options, ".", out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

TEST(Limits, ValuesOutOfRangeAreToldAndAnAlarmGivesStatusThree) {
  test::TempDir dir;
  const std::string log = kExamples + "pass1.kss";
  const Outcome plain = decode({"-o", "-", log});
  ASSERT_EQ(plain.status, kExitOk);

  // The sample limits see warnings only: told, status 0, the CSV as without them.
  const Outcome warned = decode({"--limits", kExamples + "limits.ini", "-o", "-", log});
  EXPECT_EQ(warned.status, kExitOk);
  EXPECT_EQ(warned.out, plain.out);
  EXPECT_EQ(lines(warned.err).front(),
            "record 2 (04.02.2016 12:05:49.973 UTC): SolarPanel 2 Curr 421 mA is outside the warning range .. 420");

  test::writeFile(dir.file("tight.ini"), std::string_view("[Batt #1 Voltage]\nalarm = 7.99 .. 8.1\n[Nope]\n"));
  const Outcome alarmed = decode({"--limits", dir.file("tight.ini"), "--records", "3-5", "-o", "-", log});
  EXPECT_EQ(alarmed.status, kExitAlarm);
  EXPECT_EQ(alarmed.err, dir.file("tight.ini") + ":3: no field is called 'Nope'\n"
                         "record 4 (04.02.2016 12:05:49.973 UTC): Batt #1 Voltage 7.98 V is outside the alarm range 7.99 .. 8.1\n");

  // The limits file is read as the logs are: no output replaces it.
  const Outcome overLimits = decode({"--limits", dir.file("tight.ini"), "-o", dir.file("tight.ini"), log});
  EXPECT_EQ(overLimits.status, kExitFailure);
  EXPECT_EQ(lines(overLimits.err).back(), "velmora4-decode: would overwrite the limits file " + dir.file("tight.ini"));
  EXPECT_EQ(test::readFile(dir.file("tight.ini")), "[Batt #1 Voltage]\nalarm = 7.99 .. 8.1\n[Nope]\n");

  // A file that cannot be read is a wrong argument, as in the window.
  const Outcome unreadable = decode({"--limits", dir.file("missing.ini"), log});
  EXPECT_EQ(unreadable.status, kExitUsage);
  EXPECT_EQ(unreadable.err, "velmora4-decode: cannot read " + dir.file("missing.ini") + ": " + test::missingFileText() + "\n");
}

// A cron job watches for status 3; a file that gives no range could never give it, so it is a
// wrong argument (status 2), whatever made it so.
TEST(Limits, AFileWithoutAnyRangeIsAWrongArgument) {
  test::TempDir dir;
  const std::string log = kExamples + "pass1.kss";
  const std::string utf16 = [] {
    std::string text = "\xFF\xFE";
    for (const char c : std::string_view("[Batt #1 Voltage]\r\nalarm = 100 ..\r\n")) (text += c) += '\0';
    return text;
  }();
  const struct {
    const char* name;
    std::string text;
    std::string told;  // the line messages before the refusal
  } cases[] = {
      {"utf16.ini", utf16, ":1: the file is written in UTF-16 (or UTF-32); save it as UTF-8\n"},
      {"utf16-no-mark.ini", utf16.substr(2), ":1: the file holds NUL bytes, as UTF-16 text does; save it as UTF-8\n"},
      {"empty.ini", "", ""},
      {"comments.ini", "# nothing yet\n[Batt #1 Voltage]\n", ""},
      {"all-bad.ini", "[Batt #1 Voltage]\nalarm = 7 8\n", ":2: a range is written LOW .. HIGH, not '7 8'\n"},
  };
  for (const auto& c : cases) {
    const std::string path = dir.file(c.name);
    test::writeFile(path, std::string_view(c.text));
    const Outcome run = decode({"--limits", path, "-o", dir.file("out.csv"), log});
    EXPECT_EQ(run.status, kExitUsage) << c.name;
    EXPECT_EQ(run.err, (c.told.empty() ? "" : path + c.told) + "velmora4-decode: " + path +
                           " gives no valid warning or alarm range\n")
        << c.name;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.csv"))) << c.name;
  }
}

TEST(Records, ARangeWritesJustThoseRecords) {
  const std::string log = kExamples + "pass1.kss";
  const std::vector<std::string> all = lines(decode({"-o", "-", log}).out);
  ASSERT_EQ(all.size(), 41u);  // the header and 40 records
  const struct {
    const char* range;
    std::size_t first, last;  // the records written
  } cases[] = {{"3-5", 3, 5}, {"39-", 39, 40}, {"-2", 1, 2}, {"7-7", 7, 7}, {"40-50", 40, 40}};
  for (const auto& c : cases) {
    const std::vector<std::string> got = lines(decode({"--records", c.range, "-o", "-", log}).out);
    std::vector<std::string> want{all.front()};
    for (std::size_t n = c.first; n <= c.last; ++n) want.push_back(all[n]);
    EXPECT_EQ(got, want) << c.range;
  }
  // A range past the end is a failure, and leaves a file of that name as it was.
  test::TempDir dir;
  test::writeFile(dir.file("kept.csv"), std::string_view("kept"));
  const Outcome past = decode({"--records", "41-50", "-o", dir.file("kept.csv"), log});
  EXPECT_EQ(past.status, kExitFailure);
  EXPECT_EQ(past.err, "velmora4-decode: no record is in --records 41-50: the run has 40 records\n");
  EXPECT_EQ(test::readFile(dir.file("kept.csv")), "kept");
  const Outcome pastToStdout = decode({"--records", "41-", "-o", "-", log});  // not even the header
  EXPECT_EQ(pastToStdout.status, kExitFailure);
  EXPECT_EQ(pastToStdout.out, "");
  EXPECT_EQ(decode({"--records", "39-", "-o", "-", log}).err, "");
  for (const char* bad : {"", "-", "0-3", "5-3", "a-b", "3", "1-2-3", "+1-2"}) {
    EXPECT_EQ(decode({"--records", bad, log}).status, kExitUsage) << bad;
  }
  EXPECT_EQ(decode({"--records", "1-2", "--tlm", "1", log}).status, kExitUsage);
}

// Frames of one stamp are told apart by their seq tag, also when a range leaves some out: a
// range sent again replaces those points, not its neighbours'.
TEST(Records, ARangeOfLineProtocolKeepsEachFramesSeq) {
  const std::string log = kExamples + "pass1.kss";
  const std::vector<std::string> all = lines(decode({"--format", "influx", "-o", "-", log}).out);
  ASSERT_GE(all.size(), 8u);
  ASSERT_NE(all[2].find(",seq=2,"), std::string::npos) << all[2];  // the third frame of its stamp
  for (const char* range : {"2-3", "3-8"}) {
    const std::vector<std::string> got = lines(decode({"--format", "influx", "--records", range, "-o", "-", log}).out);
    const RecordRange r = *parseRecordRange(range);
    EXPECT_EQ(got, std::vector<std::string>(all.begin() + static_cast<long>(r.first) - 1,
                                            all.begin() + static_cast<long>(r.last)))
        << range;
  }
}

}  // namespace
}  // namespace velmora4
