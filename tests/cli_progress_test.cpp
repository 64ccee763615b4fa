// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's progress meter: drawn on a terminal's standard error only, redrawn in
// place a few times a second, and erased before every message and at the end, so that what the
// user reads is the same as without it.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <sstream>

#include "cli/decode_command.h"
#include "cli/progress_meter.h"
#include "tests/test_support.h"
#include "tools/sample_log.h"

namespace velmora4 {
namespace {

// What a terminal shows of `written`: "\r" returns to the row's start, ESC [ K clears the row
// from there, anything else is written over what stands.
std::string screen(std::string_view written) {
  std::string shown;
  std::string row;
  std::size_t column = 0;
  for (std::size_t i = 0; i < written.size(); ++i) {
    const char c = written[i];
    if (c == '\r') {
      column = 0;
    } else if (written.substr(i, 3) == "\033[K") {
      row.resize(column);
      i += 2;
    } else if (c == '\n') {
      shown += row + '\n';
      row.clear();
      column = 0;
    } else {
      if (column < row.size()) {
        row[column] = c;
      } else {
        row.push_back(c);
      }
      ++column;
    }
  }
  return shown + row;
}

struct Decoded {
  int status;
  std::string err;
};

Decoded decode(std::vector<std::string> args, bool terminal, std::uint64_t piecesFrom) {
  std::string error;
  auto options = parseDecodeArguments(args, error);
  if (!options) return {2, error};
  options->standardErrorIsTerminal = terminal;
  options->meterFrom = 1;  // a small log stands in for a long run
  options->piecesFrom = piecesFrom;
  std::ostringstream out, err;
  const int status = runDecodeCommand(*options, ".", out, err);
  return {status, err.str()};
}

class Meter : public ::testing::Test {
 protected:
  void SetUp() override {
    // Several looks at the clock (one per 4096 frames), several pieces, a frame cut off at the
    // end for a summary on standard error.
    sample::Log log = sample::generate({.seed = 3, .telemetryFrames = 20'000, .keepExpected = false});
    log.bytes.insert(log.bytes.end(), {0xC0, 0x00, 0x01});
    test::writeFile(dir.file("pass.kss"), log.bytes);
    test::writeFile(dir.file("limits.ini"), "[Batt #1 Voltage]\nalarm = 100 .. 200\n");
  }
  test::TempDir dir;
};

// Messages during the run (each value outside its range) and after it (the summary): on the
// terminal the user reads them as without a meter, which was drawn all the same.
TEST_F(Meter, LeavesNoTraceInWhatTheUserReads) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::uint64_t piecesFrom;
  };
  const std::string log = dir.file("pass.kss");
  const Case cases[] = {
      {"in order", {log}, UINT64_MAX},
      {"in pieces", {log}, 1},
      {"messages between drawings", {"--limits", dir.file("limits.ini"), log}, UINT64_MAX},
      // A sink that keeps frames gets them through the meter's count.
      {"one record's frame", {"--hexdump", "20000", "-o", dir.file("dump.txt"), log}, UINT64_MAX},
      {"one record's report", {"--tlm", "20000", "-o", dir.file("report.tlm"), log}, UINT64_MAX},
  };
  for (const Case& c : cases) {
    const Decoded plain = decode(c.args, false, c.piecesFrom);
    const Decoded metered = decode(c.args, true, c.piecesFrom);
    EXPECT_EQ(metered.status, plain.status) << c.name;
    EXPECT_NE(metered.err.find("\rpass.kss \u2014 "), std::string::npos) << c.name;
    EXPECT_EQ(plain.err.find('\r'), std::string::npos) << c.name;
    EXPECT_EQ(screen(metered.err), plain.err) << c.name;
  }
  EXPECT_EQ(decode({"-q", log}, true, 1).err.find('\r'), std::string::npos);
}

TEST(ProgressMeter, RedrawsAtMostFiveTimesASecondAndOnlyForALongRun) {
  double now = 0;
  std::ostringstream terminal;
  {
    ProgressMeter meter(terminal, 1000, 500, 80, [&now] { return now; });
    meter.update("pass.kss", 100, 1);  // the run is not known to be long: nothing yet
    for (int i = 0; i < 100; ++i, now += 0.01) meter.update("pass.kss", 10 * static_cast<std::uint64_t>(i), 1);
  }
  const std::string written = terminal.str();
  EXPECT_EQ(std::count(written.begin(), written.end(), '\r'), 5 + 1);  // at 0, .2, .4, .6, .8 s; the erasure
  EXPECT_EQ(screen(written), "");

  std::ostringstream unknownSize;
  ProgressMeter pipe(unknownSize, 0, 500, 80, [&now] { return now; });
  pipe.update("-", 499, 1);
  EXPECT_EQ(unknownSize.str(), "");
  pipe.update("-", 500, 1);
  EXPECT_NE(unknownSize.str(), "");
}

TEST(ProgressMeter, LineFitsOneRowAndStaysOnIt) {
  const Progress figures{41, 100, 684'312, 0.05};
  EXPECT_EQ(meterLine("pass.kss", figures, 80), "pass.kss \u2014 41 % \u00B7 684 312 records");
  // 34 columns: 33 code points, the name shortened at its front.
  EXPECT_EQ(meterLine("a_very_long_pass_n\u00E4me.kss", figures, 34), "\u2026\u00E4me.kss \u2014 41 % \u00B7 684 312 records");
  // A name's control characters would move the cursor.
  EXPECT_EQ(meterLine("a\nb\033[2J.kss", figures, 80), "a\\x0ab\\x1b[2J.kss \u2014 41 % \u00B7 684 312 records");
}

// A pseudo-terminal is a POSIX thing: on Windows the console decides, which a test cannot
// stand in for.
#ifndef _WIN32
// The program itself: its standard error on a pseudo-terminal, on a pipe, and quiet.
std::string standardErrorOf(const std::vector<std::string>& args, bool terminal, const std::string& stdoutPath) {
  int readEnd = -1;
  int writeEnd = -1;
  std::string writeName;
  if (terminal) {
    readEnd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (readEnd < 0 || ::grantpt(readEnd) != 0 || ::unlockpt(readEnd) != 0) return "no pseudo-terminal";
    writeName = ::ptsname(readEnd);
    writeEnd = ::open(writeName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);  // open until the program is done
  } else {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return "no pipe";
    readEnd = ends[0];
    writeEnd = ends[1];
    writeName = "/dev/fd/" + std::to_string(writeEnd);
  }
  std::vector<std::string> argv{VELMORA4_DECODE_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  const int status = test::waitForExit(test::startProcess(argv, stdoutPath, writeName));
  ::close(writeEnd);
  std::string read;
  char buffer[4096];
  for (ssize_t n; (n = ::read(readEnd, buffer, sizeof buffer)) > 0;) read.append(buffer, static_cast<std::size_t>(n));
  ::close(readEnd);
  return status == 0 ? read : "exit status " + std::to_string(status) + ": " + read;
}

TEST(MeterOfTheProgram, OnATerminalOnlyAndNotWhenQuiet) {
  test::TempDir dir;
  // Larger than the meter's threshold, read in order.
  ASSERT_TRUE(sample::writeLogFile(dir.file("pass.kss"), {.seed = 5, .telemetryFrames = 80'000, .keepExpected = false}));
  const std::string out = dir.file("out.txt");

  const std::string onTerminal = standardErrorOf({dir.file("pass.kss")}, true, out);
  EXPECT_NE(onTerminal.find("\rpass.kss \u2014 "), std::string::npos) << onTerminal;
  // Erased before the message that follows it; standard output carries no message.
  const std::string written = "velmora4-decode: " + dir.file("pass.csv") + " has been written";
  EXPECT_TRUE(onTerminal.ends_with("\r\033[K" + written + "\r\n")) << onTerminal;
  EXPECT_EQ(test::readFile(out), "");

  EXPECT_EQ(standardErrorOf({dir.file("pass.kss")}, false, out), written + "\n");
  EXPECT_EQ(standardErrorOf({"-q", dir.file("pass.kss")}, true, out), "");
}

#endif

}  // namespace
}  // namespace velmora4
