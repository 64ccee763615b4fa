// --limits and --records on the command line: the values told, the exit status, the CSV.
#include <gtest/gtest.h>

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

  const Outcome unreadable = decode({"--limits", dir.file("missing.ini"), log});
  EXPECT_EQ(unreadable.status, kExitFailure);
  EXPECT_EQ(unreadable.err, "velmora4-decode: cannot read " + dir.file("missing.ini") + ": No such file or directory\n");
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
