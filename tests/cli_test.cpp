// SPDX-License-Identifier: GPL-3.0-or-later
// The command-line decoder end to end: arguments, outputs, messages and exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <limits>
#include <sstream>
#include <streambuf>

#include "cli/decode_command.h"
#include "cli/write_failure_keeper.h"
#include "io/process.h"
#include "report/csv_writer.h"
#include "tests/test_support.h"
#include "tools/sample_log.h"

namespace velmora4 {
namespace {

// What one in-process run of the decoder left: its exit status and its two output streams.
struct Result {
  int status;
  std::string out;
  std::string err;
};

// `separator` is handed in as the locale's decimal separator, so tests can try a comma without
// switching locales.
Result run(std::vector<std::string> args, const std::string& separator = ".") {
  std::string error;
  Result r{};
  std::ostringstream out, err;
  const auto options = parseDecodeArguments(args, error);
  // Arguments that fail to parse never reach the command. They come back as status 2, the usage
  // status, with the parser's message as standard error.
  if (!options) return {2, "", error};
  r.status = runDecodeCommand(*options, separator, out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

// The executable itself, for what only main() does (locale, exit status).
int runExecutable(const std::vector<std::string>& args, const std::vector<std::string>& env,
                  const std::string& stdoutPath, const std::string& stderrPath = "") {
  // The first argument is the built executable itself, as in a real start.
  std::vector<std::string> argv{VELMORA4_DECODE_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  // `env` sets the child's environment, which lets a test choose LC_ALL.
  return test::waitForExit(test::startProcess(argv, stdoutPath, stderrPath, false, &env));
}

// A.kss is written after b.kss but sorts first regardless of case. That shows the run follows
// sorted names, not argument or creation order.
class DecodeCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    b = sample::generate({.seed = 11, .telemetryFrames = 6});
    a = sample::generate({.seed = 10, .telemetryFrames = 4});
    test::writeFile(dir.file("b.kss"), b.bytes);
    test::writeFile(dir.file("A.kss"), a.bytes);
  }
  test::TempDir dir;
  sample::Log a, b;
};

// The CSV is named after the last file in sorted order, b.kss, and written beside it. The notice
// goes to standard error, leaving standard output empty.
TEST_F(DecodeCommand, WritesTheRunsCsvNextToTheLastFileInSortedOrder) {
  const Result r = run({dir.file("b.kss"), dir.file("A.kss")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "velmora4-decode: " + dir.file("b.csv") + " has been written\n");
  const std::string csv = test::readFile(dir.file("b.csv"));
  // The header plus A's 4 records and b's 6.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 11);
  EXPECT_EQ(csv.substr(0, 18), "Batt #1 Voltage  ;");
  // Record 1 is the first of A.kss, record 5 the first of b.kss.
  std::istringstream lines(csv);
  std::string line, second, sixth;
  for (int n = 0; std::getline(lines, line); ++n) {
    if (n == 1) second = line;
    if (n == 5) sixth = line;
  }
  // The expected lines are written by the same line writer, from the generator's expected records.
  std::ostringstream want1, want5;
  writeCsvLine(want1, a.expected[0], ".");
  writeCsvLine(want5, b.expected[0], ".");
  EXPECT_EQ(second + "\n", want1.str());
  EXPECT_EQ(sixth + "\n", want5.str());
}

TEST_F(DecodeCommand, OutputOptionsAndTheReport) {
  // With "," as separator, values take a comma, and lines end in CRLF.
  const Result toStdout = run({"-o", "-", dir.file("A.kss")}, ",");
  EXPECT_EQ(toStdout.status, 0);
  EXPECT_EQ(toStdout.out.find("has been written"), std::string::npos);
  EXPECT_NE(toStdout.out.find("\r\n7,"), std::string::npos);  // locale's separator

  const Result toFile = run({"-o", dir.file("x.csv"), dir.file("A.kss")});
  EXPECT_EQ(toFile.status, 0);
  // A file named by -o receives exactly what standard output would.
  EXPECT_EQ(test::readFile(dir.file("x.csv")), run({"-o", "-", dir.file("A.kss")}).out);

  // --tlm 5 reports record 5, the first record of b.kss in the run. It is written as b.tlm beside
  // the last input.
  const Result report = run({"--tlm", "5", dir.file("A.kss"), dir.file("b.kss")});
  EXPECT_EQ(report.status, 0) << report.err;
  EXPECT_EQ(report.out, "");
  EXPECT_EQ(report.err, "velmora4-decode: " + dir.file("b.tlm") + " has been written\n");
  EXPECT_EQ(run({"-q", "--tlm", "5", dir.file("A.kss"), dir.file("b.kss")}).err, "");
  const std::string tlm = test::readFile(dir.file("b.tlm"));
  EXPECT_EQ(tlm.substr(0, 37), "Velmora-4 Telemetry Decoder (QZ9ZQ)\r\n");
  EXPECT_NE(tlm.find("n/a"), std::string::npos);

  // Record 11 can only be found missing after decoding, so this is a failure (status 1) and not a
  // wrong argument.
  const Result noSuchRecord = run({"--tlm", "11", dir.file("A.kss"), dir.file("b.kss")});
  EXPECT_EQ(noSuchRecord.status, 1);
  EXPECT_EQ(noSuchRecord.err, "velmora4-decode: there is no record 11: the run has 10 records\n");
}

// The help states the ranges of the numbers the options take, and they are the ones taken.
TEST(DecodeHelp, StatesTheRangesOfItsNumbers) {
  // Whitespace runs collapse to one space, so a stated phrase can be found however the help wraps
  // or aligns it.
  std::string help;
  for (const char c : decodeUsage()) {
    if (c != ' ' && c != '\n') help += c;
    else if (!help.empty() && help.back() != ' ') help += ' ';
  }
  const struct {
    // The options a number needs come first, e.g. --pass-gap goes with --passes, and --speed comes
    // after "--serve-kiss 0".
    std::vector<std::string> before;  // the option and what it goes with
    std::string most, beyond, stated;
  } cases[] = {
      {{"--passes", "--pass-gap"}, "604800", "604800.5", "--pass-gap S stamps more than S seconds apart begin a new pass "
                                                        "(default 300; above 0, up to 604800: a week)"},
      {{"--merge", "--merge-window"}, "3600", "3600.5", "--merge-window S copies of a frame lie up to S seconds apart "
                                                        "(default 30; above 0, up to 3600)"},
      {{"--serve-kiss", "0", "--speed"}, "10000000", "10000001", "(0.001 to 10000000)"},
  };
  for (const auto& c : cases) {
    EXPECT_NE(help.find(c.stated), std::string::npos) << c.stated;
    // Each number is tried at its stated maximum (taken), just beyond it (refused), and at "0.0".
    // Only the --speed case expects "0.0" to be taken; the two windows need seconds above 0.
    for (const auto& [value, taken] : {std::pair{c.most, true}, {c.beyond, false}, {std::string("0.0"), c.most == "10000000"}}) {
      std::vector<std::string> args = c.before;
      // "a.kss" gives the parser an input, so the value is the only thing it can refuse. Parsing
      // alone never opens the file.
      args.insert(args.end(), {value, "a.kss"});
      std::string error;
      EXPECT_EQ(parseDecodeArguments(args, error).has_value(), taken) << c.before.back() << ' ' << value << ": " << error;
    }
  }
}

// A record's frame as a bug report quotes it: its bytes, then how each value is read from them.
TEST(DecodeHexdump, ARecordOfTheFirstSamplePassLineByLine) {
  // The first sample pass holds 40 records.
  const std::string pass1 = std::string(VELMORA4_SOURCE_DIR) + "/examples/pass1.kss";
  const Result r = run({"--hexdump", "3", pass1});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // One heading, seven rows of hex, one blank line, then one line per field: 43 of them.
  ASSERT_EQ(lines.size(), 1u + 7u + 1u + 43u);
  // Hex rows number bytes from 1, and the field lines use the same numbering.
  const std::vector<std::string> head(lines.begin(), lines.begin() + 12);
  EXPECT_EQ(head, (std::vector<std::string>{
                      "record 3: QZ9ZQ-1, 04.02.2016 12:05:49.973 UTC",
                      "  1  00 51 5A 39 5A 51 2D 31  09 01 00 20 03 25 03 03  |.QZ9ZQ-1... .%..|",
                      " 17  00 03 00 B2 00 A2 01 F1  00 04 00 04 00 03 00 22  |...............\"|",
                      " 33  09 D7 3B AC BF 40 BB C1  23 4B 3C 37 DD 7F 3F 09  |..;..@..#K<7..?.|",
                      " 49  65 8F 3B 28 68 53 3C FC  66 F2 3C 3D 12 85 3E A9  |e.;(hS<.f.<=..>.|",
                      " 65  37 B0 3E 03 34 D0 3D 07  2F FD BB C7 44 CD 3C 7D  |7.>.4.=./...D.<}|",
                      " 81  B7 E5 3C DB 4C 3E 3D B4  75 37 BD 18 FD 5B BC 83  |..<.L>=.u7...[..|",
                      " 97  83 C5 41 C3 F1 DC 41 D5  19 CC 41 3F 0B 01 07     |..A...A...A?...|",
                      "",
                      "Batt #1 Voltage: bytes 12-13 = 0x0320 = 800 / 100 = 8.00 V",
                      "Batt #2 Voltage: bytes 14-15 = 0x0325 = 805 / 100 = 8.05 V",
                      "Batt #1 Status: bytes 16-17 = 0x0003 = 3",
                  }));
  // Field lines start at index 9, so 9 + 17 is the eighteenth field. A float field shows its raw
  // word, the float read from it, the scaling and the shown value.
  EXPECT_EQ(lines[9 + 17], "Magn Field Str X: bytes 60-63 = 0x3E85123D = 0.25990477 \u00D7 1000 = 259.90 mG");
  // A value can be decoded yet shown as n/a; the dump gives both.
  EXPECT_EQ(lines[9 + 26], "TorqCoil Temp X: bytes 96-99 = 0x41C58383 = 24.689215 C, shown as n/a");
  // A flag names its byte and bit, then the bit's value and its reading.
  EXPECT_EQ(lines[9 + 37], "LDR 1k2 125.43MHz: byte 109 = 0x0B, bit 2 = 0 = OFF");
  EXPECT_EQ(r.err, "");

  // A record past the end writes nothing to standard output and fails with status 1.
  const Result missing = run({"--hexdump", "41", pass1});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "velmora4-decode: there is no record 41: the run has 40 records\n");
}

// A hexdump written with -o matches, byte for byte, the one written to standard output.
TEST_F(DecodeCommand, HexdumpGoesToAFileOnlyWhenAskedAndNeverOverAnInput) {
  const Result toFile = run({"--hexdump", "2", "-o", dir.file("frame.txt"), dir.file("A.kss")});
  EXPECT_EQ(toFile.status, 0) << toFile.err;
  EXPECT_EQ(toFile.out, "");
  EXPECT_EQ(toFile.err, "velmora4-decode: " + dir.file("frame.txt") + " has been written\n");
  EXPECT_EQ(test::readFile(dir.file("frame.txt")), run({"--hexdump", "2", dir.file("A.kss")}).out);

  // An -o that names an input is refused before anything is opened for writing; the input keeps
  // its length.
  const Result overInput = run({"--hexdump", "2", "-o", dir.file("A.kss"), dir.file("A.kss")});
  EXPECT_EQ(overInput.status, 1);
  EXPECT_EQ(overInput.err, "velmora4-decode: would overwrite the input " + dir.file("A.kss") + "\n");
  EXPECT_EQ(test::readFile(dir.file("A.kss")).size(), a.bytes.size());
}

// Every input is checked before output starts. Both failures are told in argument order, so
// checking goes on past the first one. The b.csv the run would write keeps its old content.
TEST_F(DecodeCommand, UnreadableInputStopsBeforeAnyOutputIsTouched) {
  test::writeFile(dir.file("b.csv"), std::string_view("earlier"));
  const Result r = run({dir.file("A.kss"), dir.file("missing.kss"), dir.path().string(), dir.file("b.kss")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "velmora4-decode: cannot read " + dir.file("missing.kss") + ": " + test::missingFileText() + "\n" +
                       "velmora4-decode: cannot read " + dir.path().string() + ": Is a directory\n");
  EXPECT_EQ(test::readFile(dir.file("b.csv")), "earlier");
}

TEST_F(DecodeCommand, OutputFailureIsNotReportedAsWritten) {
  // Writes to /dev/full fail with ENOSPC, where the device exists.
  if (!std::filesystem::is_character_file("/dev/full")) GTEST_SKIP() << "this system has no device that is always full";
  const Result r = run({"-o", "/dev/full", dir.file("A.kss")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // A failed write gives status 1 and its reason, and no "has been written" notice.
  EXPECT_EQ(r.err, "velmora4-decode: cannot write /dev/full: No space left on device\n");
}

// A buffer whose every write fails as a system call would, leaving `reason` in errno.
class FailingBuffer final : public std::streambuf {
 public:
  // `reason` is the errno each failing write leaves, as a failed system call would.
  explicit FailingBuffer(int reason) : reason_(reason) {}

 protected:
  // Returning eof from overflow, and 0 from xsputn, makes the stream set badbit.
  int_type overflow(int_type) override {
    errno = reason_;
    return traits_type::eof();
  }
  std::streamsize xsputn(const char*, std::streamsize) override {
    errno = reason_;
    return 0;
  }

 private:
  int reason_;
};

// Standard output's failure is told with the reason of the write that failed, though other
// calls (a connect in progress) have changed errno by the time it is told.
TEST(StandardOutputFailure, KeepsTheReasonOfTheWriteThatFailed) {
  // A reason of 0 checks that the message then carries no reason text.
  for (const int reason : {ENOSPC, EPIPE, 0}) {
    FailingBuffer failing(reason);
    std::ostream out(&failing);
    // The keeper is set up before the first write, so it sees the failure as it happens.
    const WriteFailureKeeper keeper(out);
    out << "header\n" << std::flush;
    ASSERT_TRUE(out.bad());
    // A later call overwrites errno; the reason told must still be the one from the write.
    errno = EINPROGRESS;
    EXPECT_EQ(standardOutputFailure(out),
              reason == 0 ? "standard output" : "standard output: " + standardOutputFailureText(reason))
        << reason;
  }
}

// The appended bytes hold one short frame, one broken escape and one frame that the end of the
// file cuts off. The summary tells all three on one line, in that order.
TEST_F(DecodeCommand, DamagedFramesAreSummarisedUnlessQuiet) {
  auto bytes = a.bytes;
  bytes.insert(bytes.end(), {0xC0, 0x00, 0x41, 0xDB, 0x41, 0xC0, 0x00, 0x01});
  test::writeFile(dir.file("damaged.kss"), bytes);
  const Result loud = run({"-o", "-", dir.file("damaged.kss")});
  EXPECT_EQ(loud.err, "velmora4-decode: 1 frame cut off by the end of its file, 1 short frame, "
                      "1 broken escape ignored\n");
  EXPECT_EQ(run({"-q", "-o", "-", dir.file("damaged.kss")}).err, "");
}

// --verbose says where each damaged frame is, and how much noise came before the first FEND.
TEST_F(DecodeCommand, VerboseTellsEachDamagedFrameByItsOffset) {
  // Five bytes come before the log's first FEND, and they are counted as noise.
  auto bytes = test::concat({{'n', 'o', 'i', 's', 'e'}, a.bytes});
  // The offset of the first appended byte; the offsets expected below count from it.
  const std::size_t x = bytes.size();  // the FEND that opens the damaged frames
  bytes.insert(bytes.end(), {0xC0, 0x00, 0x41, 0xDB, 0x41, 0xC0, 0x00, 0x01});
  test::writeFile(dir.file("damaged.kss"), bytes);
  const std::string path = dir.file("damaged.kss");
  // -q drops the summary but not the --verbose lines, which read "path:offset: problem". The
  // broken escape inside the frame at x is told before that frame's own line, so lines come in the
  // order found, not sorted by offset.
  const Result r = run({"--verbose", "-q", "-o", "-", path});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, path + ":0: 5 bytes of noise before the first FEND\n" +                          //
                       path + ":" + std::to_string(x + 3) + ": broken escape ignored\n" +          //
                       path + ":" + std::to_string(x) + ": short frame\n" +                        //
                       path + ":" + std::to_string(x + 5) + ": frame cut off by the end of the file\n");
  // A log without damage gives --verbose nothing to say.
  const Result clean = run({"--verbose", "-o", "-", dir.file("A.kss")});
  EXPECT_EQ(clean.err, "");
  // A lone noise byte takes the singular. A run without telemetry frames is told even without -q.
  test::writeFile(dir.file("noise.kss"), std::string_view("x"));
  EXPECT_EQ(run({"-v", "-o", "-", dir.file("noise.kss")}).err,
            dir.file("noise.kss") + ":0: 1 byte of noise before the first FEND\n"
                                    "velmora4-decode: the run held no telemetry frame\n");
  // A name's control bytes are shown escaped: a newline would forge a line, ESC drive the terminal.
  // (Windows takes no such names.)
  if (!test::kHaveControlBytesInNames) return;
  // A name with a newline and an ESC sequence in it.
  test::writeFile(dir.file("we\nird \033[31m.kss"), std::string_view("x"));
  EXPECT_EQ(run({"-v", "-q", "-o", "-", dir.file("we\nird \033[31m.kss")}).err,
            dir.file("we\\x0aird \\x1b[31m.kss") + ":0: 1 byte of noise before the first FEND\n");
}

// Keeps what is written to it, and how long the longest single write was.
class WriteRecorder final : public std::streambuf {
 public:
  // Everything written, in order.
  std::string text;
  // Length of the largest single xsputn call, used to tell piece-sized writes from line-sized
  // ones.
  std::size_t longestWrite = 0;

 protected:
  int_type overflow(int_type c) override {
    // overflow(eof) asks only for a flush; not_eof reports success.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    // A single character goes through xsputn, so it counts as a write of length 1.
    xsputn(&ch, 1);
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    text.append(s, static_cast<std::size_t>(n));
    longestWrite = std::max(longestWrite, static_cast<std::size_t>(n));
    return n;
  }
};

// A file past the size for decoding on every core: the same bytes as one pass, every line.
TEST(DecodeInPieces, EveryCoreWritesTheBytesOnePassWrites) {
  test::TempDir dir;
  // Big enough that pieces of a megabyte need more threads than two at once.
  const std::size_t frames = 32'000;  // 4 MB: four pieces of a megabyte, more than two threads take at once
  test::writeFile(dir.file("big.kss"),
                  sample::generate({.seed = 2, .telemetryFrames = frames, .stampEvery = 50, .keepExpected = false}).bytes);
  struct Written {
    int status = -1;
    WriteRecorder out;
    std::string err;
  };
  // The options come from a real parse, and only the size threshold for pieces is changed.
  const auto decode = [&](std::uint64_t piecesFrom, Written& written) {
    std::string error;
    auto options = parseDecodeArguments({"-o", "-", dir.file("big.kss")}, error);
    ASSERT_TRUE(options) << error;
    options->piecesFrom = piecesFrom;
    // A stream over the recorder, so that the length of each write reaching it is seen.
    std::ostream out(&written.out);
    std::ostringstream err;
    written.status = runDecodeCommand(*options, ".", out, err);
    written.err = err.str();
  };
  Written inPieces, onePass;
  // With a 1 MiB threshold the 4 MB log is decoded in pieces. With the largest value it never is.
  decode(std::uint64_t{1} << 20, inPieces);
  decode(std::numeric_limits<std::uint64_t>::max(), onePass);
  EXPECT_EQ(inPieces.status, 0) << inPieces.err;
  EXPECT_EQ(onePass.status, 0) << onePass.err;
  // Neither run writes anything to standard error.
  EXPECT_EQ(inPieces.err, "");  // the command line keeps every frame: no capacity applies
  EXPECT_EQ(onePass.err, "");
  // One header line plus one line per telemetry frame.
  EXPECT_EQ(static_cast<std::size_t>(std::count(onePass.out.text.begin(), onePass.out.text.end(), '\n')), frames + 1);
  // EXPECT_TRUE with == keeps gtest from printing megabytes of text on a failure.
  EXPECT_TRUE(inPieces.out.text == onePass.out.text);
  // Pieces reach the output a piece's lines at a time, one pass a line at a time.
  EXPECT_GT(inPieces.out.longestWrite, 100'000u);
  EXPECT_LT(onePass.out.longestWrite, 100'000u);
}

TEST(DecodeArguments, Errors) {
  std::string error;
  // With no arguments there is no input.
  EXPECT_FALSE(parseDecodeArguments({}, error));
  EXPECT_EQ(error, "no input file");
  // --tlm takes whole numbers from 1 on. Zero and trailing characters are refused.
  EXPECT_FALSE(parseDecodeArguments({"--tlm", "0", "x.kss"}, error));
  EXPECT_FALSE(parseDecodeArguments({"--tlm", "3x", "x.kss"}, error));
  // An option whose value is missing is refused.
  EXPECT_FALSE(parseDecodeArguments({"-o"}, error));
  EXPECT_FALSE(parseDecodeArguments({"--bogus", "x.kss"}, error));
  EXPECT_EQ(error, "unknown option '--bogus'");
  // After "--" every argument is an input, even one shaped like an option.
  const auto dashed = parseDecodeArguments({"--", "-o"}, error);
  ASSERT_TRUE(dashed);
  EXPECT_EQ(dashed->inputs, std::vector<std::string>{"-o"});
}

TEST(DecodeExecutable, ExitStatusAndLocale) {
  test::TempDir dir;
  test::writeFile(dir.file("p.kss"), sample::generate({.seed = 3, .telemetryFrames = 2}).bytes);
  // Help and version exit 0, a wrong argument exits 2, an unreadable input exits 1.
  EXPECT_EQ(runExecutable({"--help"}, {}, dir.file("help.txt")), 0);
  EXPECT_EQ(test::readFile(dir.file("help.txt")).rfind("Usage: velmora4-decode", 0), 0u);
  EXPECT_EQ(runExecutable({"--version"}, {}, dir.file("v.txt")), 0);
  EXPECT_EQ(test::readFile(dir.file("v.txt")), "0.2.2\n");
  EXPECT_EQ(runExecutable({"--frobnicate"}, {}, dir.file("o.txt")), 2);
  EXPECT_EQ(runExecutable({dir.file("none.kss")}, {}, dir.file("o.txt")), 1);
  // Under the C locale the decimal separator is a point.
  EXPECT_EQ(runExecutable({"-o", "-", dir.file("p.kss")}, {"LC_ALL=C"}, dir.file("c.csv")), 0);
  EXPECT_NE(test::readFile(dir.file("c.csv")).find("\r\n7."), std::string::npos);
  // A comma locale, where the machine has one.
  if (std::system("locale -a 2>/dev/null | grep -qi '^de_DE.utf8$'") == 0) {
    EXPECT_EQ(runExecutable({"-o", "-", dir.file("p.kss")}, {"LC_ALL=de_DE.UTF-8"}, dir.file("de.csv")), 0);
    EXPECT_NE(test::readFile(dir.file("de.csv")).find("\r\n7,"), std::string::npos);
  }
}

// A wrong argument is told in one line, then where the help is; nothing goes to standard output.
TEST(DecodeExecutable, AWrongArgumentIsOneLineAndWhereTheHelpIs) {
  test::TempDir dir;
  const struct {
    std::vector<std::string> args;
    const char* told;
  } cases[] = {
      {{"--frobnicate", "p.kss"}, "unknown option '--frobnicate'"},
      {{}, "no input file"},
      {{"--tlm", "0", "p.kss"}, "--tlm needs a record number from 1 on, not '0'"},
      {{"--hexdump", "0", "p.kss"}, "--hexdump needs a record number from 1 on, not '0'"},
      {{"--hexdump", "2", "--records", "1-3", "p.kss"},
       "--hexdump prints one record's frame; it takes no --tlm, --records, --limits or --format"},
      {{"-", "p.kss", "--", "-"}, "'-' (standard input) is given more than once"},
      {{"--hexdump", "1", "--hexdump", "2", "p.kss"}, "--hexdump prints one record; it is given twice"},
      {{"--passes", "--format", "influx", "p.kss"},
       "--passes writes the pass table as csv or jsonl; it takes no --tlm, --hexdump, --records, --limits, "
       "--kiss-tcp, --influx-url or --format influx"},
      {{"--pass-gap", "30", "p.kss"}, "--pass-gap goes with --passes"},
      {{"--merge-window", "30", "p.kss"}, "--merge-window goes with --merge"},
      {{"-o", "", "p.kss"}, "-o needs a file name, or '-' for standard output"},
      {{"--merge", "--merge-window", "-1", "p.kss"}, "--merge-window needs seconds above 0 (up to 3600), not '-1'"},
      {{"--merge", "--influx-url", "http://127.0.0.1:8086/write?db=x", "p.kss"},
       "--merge goes with log files, not --kiss-tcp or --influx-url"},
      {{"--passes", "--pass-gap", "0", "p.kss"}, "--pass-gap needs seconds above 0 (up to 604800), not '0'"},
      {{"--passes", "--pass-gap", "1e9", "p.kss"}, "--pass-gap needs seconds above 0 (up to 604800), not '1e9'"},
  };
  for (const auto& c : cases) {
    // Each wrong argument exits 2. Standard error holds exactly the message and a pointer to
    // --help, and standard output stays empty.
    EXPECT_EQ(runExecutable(c.args, {}, dir.file("out.txt"), dir.file("err.txt")), 2) << c.told;
    EXPECT_EQ(test::readFile(dir.file("err.txt")),
              std::string("velmora4-decode: ") + c.told + "\nTry 'velmora4-decode --help'\n");
    EXPECT_EQ(test::readFile(dir.file("out.txt")), "") << c.told;
  }
}

}  // namespace
}  // namespace velmora4

namespace velmora4 {
namespace {

// The sample logs are the generator's output for fixed seeds, and their run decodes to the
// golden CSV file kept with the tests.
TEST(GoldenRun, SampleLogsDecodeToTheGoldenCsv) {
  // The samples are compared byte for byte with fresh generator output, so a change to the
  // generator shows up here first.
  const std::string examples = std::string(VELMORA4_SOURCE_DIR) + "/examples/";
  // Three configurations: plain, a stamp every 5 frames, and a stamp every 3 frames with shared
  // FENDs.
  const sample::Log logs[] = {
      sample::generate({.seed = 1, .telemetryFrames = 40}),
      sample::generate({.seed = 2, .telemetryFrames = 60, .stampEvery = 5}),
      sample::generate({.seed = 3, .telemetryFrames = 25, .stampEvery = 3, .sharedFends = true}),
  };
  for (int i = 0; i < 3; ++i) {
    const std::string path = examples + "pass" + std::to_string(i + 1) + ".kss";
    const std::string& bytes = test::readFile(path);
    EXPECT_EQ(bytes, std::string(logs[i].bytes.begin(), logs[i].bytes.end())) << path;
  }
  test::TempDir dir;
  std::string error;
  // The inputs are given out of order. The run sorts them, so the CSV holds pass1, pass2 and pass3
  // in turn.
  const auto options = parseDecodeArguments(
      {"-o", dir.file("run.csv"), examples + "pass3.kss", examples + "pass1.kss", examples + "pass2.kss"}, error);
  ASSERT_TRUE(options);
  std::ostringstream out, err;
  ASSERT_EQ(runDecodeCommand(*options, ".", out, err), 0) << err.str();
  // The expected CSV is kept with the tests and must match byte for byte.
  EXPECT_EQ(test::readFile(dir.file("run.csv")),
            test::readFile(std::string(VELMORA4_SOURCE_DIR) + "/tests/data/examples_run.csv"));
}

}  // namespace
}  // namespace velmora4
