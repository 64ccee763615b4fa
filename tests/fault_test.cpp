// SPDX-License-Identifier: GPL-3.0-or-later
// Hostile inputs and failing outputs, end to end through the command line: every case ends
// with a clear message and exit status, and nothing written is lost.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <random>
#include <set>
#include <thread>

#include "io/input_file.h"
#include "decoder/kiss_decoder.h"
#include "tests/test_support.h"
#include "tools/sample_log.h"

namespace velmora4 {
namespace {

using CliRun = test::ProgramRun;

// Runs velmora4-decode; `unprivileged` drops root rights first, so rights on files count.
CliRun decodeCli(std::vector<std::string> args, const test::TempDir& dir, bool unprivileged = false) {
  std::string program = VELMORA4_DECODE_EXE;
  if (unprivileged && geteuid() == 0) {
    // The build folder may be closed to other users: run a copy from the test's own folder.
    program = dir.file(".velmora4-decode");
    std::filesystem::copy_file(VELMORA4_DECODE_EXE, program, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all | std::filesystem::perms::others_read |
                                              std::filesystem::perms::others_exec);
  }
  args.insert(args.begin(), program);
  const CliRun run = test::runToEnd(args, dir, unprivileged);
  if (program != VELMORA4_DECODE_EXE) std::filesystem::remove(program);
  return run;
}

std::string header() { return test::readFile(std::string(VELMORA4_SOURCE_DIR) + "/tests/data/examples_run.csv").substr(0, 699); }

std::size_t lines(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

TEST(FaultInputs, UnusualNamesDecodeBesideThemselves) {
  test::TempDir dir;
  const auto log = sample::generate({.seed = 1, .telemetryFrames = 3}).bytes;
  for (const std::string name : {"pass 1.kss", "pass \xC3\xBC.kss", "pass \xFF\xFE.kss"}) {
    test::writeFile(dir.file(name), log);
    const CliRun run = decodeCli({dir.file(name)}, dir);
    const std::string csv = dir.file(name.substr(0, name.size() - 4) + ".csv");
    EXPECT_EQ(run.status, 0) << name << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "velmora4-decode: " + csv + " has been written\n");
    EXPECT_EQ(lines(test::readFile(csv)), 4u) << name;
  }
}

// How a decoder is started: standard output and error into files (appended to, when asked),
// and a pipe at the child's descriptor `feedFd` whose writing end the test gets.
struct Launch {
  std::string outPath;
  std::string errPath;
  bool append = false;
  int feedFd = -1;
};

struct Started {
  int pid = -1;
  int writer = -1;  // the pipe's writing end, with feedFd
};

Started startDecoder(const std::vector<std::string>& args, const Launch& launch) {
  int pipeFds[2] = {-1, -1};
  if (launch.feedFd >= 0 && pipe(pipeFds) != 0) return {};
  std::vector<std::string> argv{VELMORA4_DECODE_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  const int flags = O_WRONLY | O_CREAT | (launch.append ? O_APPEND : O_TRUNC);
  const pid_t pid = fork();
  if (pid == 0) {  // only async-signal-safe calls from here to exec
    const int o = open(launch.outPath.c_str(), flags, 0666);
    const int e = open(launch.errPath.c_str(), flags, 0666);
    if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(126);
    if (launch.feedFd >= 0 && (dup2(pipeFds[0], launch.feedFd) < 0 || close(pipeFds[1]) != 0)) _exit(126);
    // As at a terminal, whatever the test runner ignores.
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
    execv(cargv[0], cargv.data());
    _exit(127);
  }
  if (launch.feedFd >= 0) close(pipeFds[0]);
  return {pid, pipeFds[1]};
}

// Writes `bytes` in pieces with short pauses, as a slow writer would.
void feedSlowly(int fd, const test::Bytes& bytes) {
  for (std::size_t at = 0; at < bytes.size(); at += 4000) {
    const std::size_t n = std::min<std::size_t>(4000, bytes.size() - at);
    if (write(fd, bytes.data() + at, n) != static_cast<ssize_t>(n)) break;
    if (at % 40000 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Runs velmora4-decode fed with `bytes`: through a pipe at the child's descriptor `feedFd`, or,
// with feedFd < 0, through the FIFO `fifo` opened only after the decoder has started.
CliRun decodeFed(const std::vector<std::string>& args, const test::Bytes& bytes, int feedFd,
                 const std::string& fifo, const test::TempDir& dir) {
  const Launch launch{dir.file(".stdout"), dir.file(".stderr"), false, feedFd};
  const Started started = startDecoder(args, launch);
  const int writer = feedFd >= 0 ? started.writer : open(fifo.c_str(), O_WRONLY);
  feedSlowly(writer, bytes);
  close(writer);
  CliRun run;
  run.status = test::waitForExit(started.pid);
  run.out = test::readFile(launch.outPath);
  run.err = test::readFile(launch.errPath);
  return run;
}

// Opening an input is its only check, so a stream is decoded from its first byte to its last.
TEST(FaultInputs, StreamsDecodeCompletely) {
  test::TempDir dir;
  const auto log = sample::generate({.seed = 4, .telemetryFrames = 900}).bytes;  // ~100 KiB
  test::writeFile(dir.file("whole.kss"), log);
  const CliRun whole = decodeCli({"-o", "-", dir.file("whole.kss")}, dir);
  const CliRun firstReport = decodeCli({"--tlm", "1", "-o", "-", dir.file("whole.kss")}, dir);
  ASSERT_EQ(lines(whole.out), 901u);
  ASSERT_EQ(mkfifo(dir.file("fifo.kss").c_str(), 0600), 0);
  const struct {
    std::vector<std::string> args;
    int childFd;
    const CliRun& want;
  } cases[] = {
      {{"-o", "-", "-"}, 0, whole},
      {{"-o", "-", "/dev/stdin"}, 0, whole},
      {{"--tlm", "1", "-o", "-", "/dev/stdin"}, 0, firstReport},
      {{"-o", "-", "/dev/fd/3"}, 3, whole},  // a process substitution
      {{"-o", "-", dir.file("fifo.kss")}, -1, whole},
      // Without -o a stream names no folder to write beside: the CSV goes to standard output.
      {{"/dev/stdin"}, 0, whole},
      {{"/dev/fd/3"}, 3, whole},
      {{dir.file("fifo.kss")}, -1, whole},
  };
  for (const auto& c : cases) {
    const CliRun run = decodeFed(c.args, log, c.childFd, dir.file("fifo.kss"), dir);
    EXPECT_EQ(run.status, 0) << c.args.back() << run.err;
    EXPECT_EQ(run.err, "") << c.args.back();
    EXPECT_TRUE(run.out == c.want.out) << c.args.back() << ": " << lines(run.out) << " lines";
  }
  // Standard input named "-" names no folder either, even when the shell opened a file on it:
  // nothing is written beside "-" in the working folder.
  std::filesystem::create_directory(dir.file("cwd"));
  for (const std::string inputs : {"-", "- /dev/null"}) {
    const int pid = test::startProcess({"/bin/sh", "-c", "cd \"$1\" && exec \"$0\" " + inputs + " < \"$2\"",
                                        VELMORA4_DECODE_EXE, dir.file("cwd"), dir.file("whole.kss")},
                                       dir.file("out.txt"), dir.file("err.txt"));
    EXPECT_EQ(test::waitForExit(pid), 0) << inputs << test::readFile(dir.file("err.txt"));
    EXPECT_TRUE(test::readFile(dir.file("out.txt")) == whole.out) << inputs;
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("cwd"))) << inputs;
  }
}

TEST(FaultInputs, UnreadableInputsAreNamedWithTheirReason) {
  test::TempDir dir;
  test::writeFile(dir.file("locked.kss"), sample::generate({.seed = 1, .telemetryFrames = 3}).bytes);
  std::filesystem::permissions(dir.file("locked.kss"), std::filesystem::perms::none);
  std::filesystem::create_directory(dir.file("folder.kss"));
  using std::filesystem::perms;
  std::filesystem::permissions(dir.file("folder.kss"), perms::owner_all | perms::others_read | perms::others_exec);
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {dir.file("locked.kss"), "Permission denied"},
      {dir.file("folder.kss"), "Is a directory"},
      {dir.file("gone.kss"), "No such file or directory"},
  };
  for (const auto& c : cases) {
    const CliRun run = decodeCli({c.path}, dir, true);
    EXPECT_EQ(run.status, 1) << c.path;
    EXPECT_EQ(run.err, "velmora4-decode: cannot read " + c.path + ": " + c.reason + "\n");
    EXPECT_EQ(run.out, "");
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("locked.csv")));
}

TEST(FaultContent, GarbageGivesTheHeaderAndASummary) {
  test::TempDir dir;
  std::mt19937 random(7);
  test::Bytes noise(1 << 20);
  for (auto& b : noise) b = static_cast<std::uint8_t>(random());
  // One closed frame whose length with its opening FEND, 32768, is one past the largest a
  // 16-bit length holds.
  test::Bytes longFrame(1 + 32767 + 1, 0x41);
  longFrame.front() = 0xC0;
  longFrame.back() = 0xC0;
  test::Bytes emptyFrames(1'000'000, 0xC0);
  const struct {
    const char* name;
    test::Bytes bytes;
    const char* summary;  // "" when nothing is told
  } cases[] = {
      {"empty.kss", {}, ""},
      {"fends.kss", test::Bytes(100000, 0xC0), ""},
      {"fescs.kss", test::Bytes(100000, 0xDB), ""},  // never inside a frame
      {"fescs-framed.kss", test::concat({{0xC0}, test::Bytes(9, 0xDB), {0xC0}}), "9 broken escapes ignored"},
      {"long-frame.kss", longFrame, "1 frame over 512 bytes"},
      {"empty-frames.kss", emptyFrames, ""},
      {"noise.kss", noise, nullptr},
  };
  for (const auto& c : cases) {
    test::writeFile(dir.file(c.name), c.bytes);
    const CliRun run = decodeCli({"-o", "-", dir.file(c.name)}, dir);
    EXPECT_EQ(run.status, 0) << c.name << run.err;
    EXPECT_EQ(run.out.substr(0, 699), header()) << c.name;
    if (c.summary == nullptr) {
      EXPECT_NE(run.err, "") << c.name;  // noise has short frames and broken escapes
    } else {  // none of these holds a telemetry frame, and that is told last
      const std::string summary = *c.summary == '\0' ? "" : std::string("velmora4-decode: ") + c.summary + "\n";
      EXPECT_EQ(run.err, summary + "velmora4-decode: the run held no telemetry frame\n") << c.name;
      EXPECT_EQ(lines(run.out), 1u) << c.name;
    }
  }
  DecodingState state;  // the 16-bit frame length stops at its largest value
  EXPECT_TRUE(DecodeLogFile(state, dir.file("long-frame.kss")).ok());
  EXPECT_EQ(state.frameLength, 32767);
}

TEST(FaultContent, OffsetsPastFourGibibytes) {
  test::TempDir dir("/dev/shm");  // memory reads a hole many times faster than a disk does
  const std::string path = dir.file("sparse.kss");
  const auto frames = sample::generate({.seed = 3, .telemetryFrames = 2}).bytes;
  const std::uint64_t hole = (std::uint64_t{1} << 32) + 12345;
  {
    std::ofstream out(path, std::ios::binary);
    out.seekp(static_cast<std::streamoff>(hole));
    out.write(reinterpret_cast<const char*>(frames.data()), static_cast<std::streamsize>(frames.size()));
    out.write("\xC0\x01\x02", 3);  // cut off at the end
  }
  DecodingState state;
  const FileOutcome outcome = DecodeLogFile(state, path);
  EXPECT_TRUE(outcome.ok());
  EXPECT_EQ(outcome.bytesRead, hole + frames.size() + 3);
  EXPECT_EQ(state.recordCount, 2);
  ASSERT_EQ(outcome.warnings.size(), 1u);
  EXPECT_EQ(outcome.warnings[0].offset, hole + frames.size());

  // Past the size for decoding on every core, as the program has it: what one pass writes of
  // the same frames.
  const CliRun run = decodeCli({"-o", "-", path}, dir);
  test::writeFile(dir.file("frames.kss"), test::concat({frames, test::bytes({0xC0, 0x01, 0x02})}));
  const CliRun onePass = decodeCli({"-o", "-", dir.file("frames.kss")}, dir);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(lines(run.out), 3u);
  EXPECT_EQ(run.out, onePass.out);
  EXPECT_EQ(run.err, onePass.err);
}

TEST(FaultOutputs, FailedWritesAreToldAndLeaveTheEarlierFile) {
  test::TempDir dir;
  test::writeFile(dir.file("pass.kss"), sample::generate({.seed = 1, .telemetryFrames = 3}).bytes);
  test::writeFile(dir.file("pass.csv"), std::string_view("earlier"));
  using std::filesystem::perms;
  std::filesystem::permissions(dir.file("pass.kss"), perms::owner_read | perms::owner_write | perms::group_read |
                                                         perms::others_read);
  std::filesystem::create_directory(dir.file("taken.csv"));
  const bool asRoot = geteuid() == 0;
  if (!asRoot) {  // the file itself read-only too: a writable one would be written in place
    std::filesystem::permissions(dir.file("pass.csv"), perms::owner_read);
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  }
  // A folder the user may not write to (as root: one the unprivileged user may not).
  const CliRun readOnly = decodeCli({dir.file("pass.kss")}, dir, true);
  if (!asRoot) std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
  EXPECT_EQ(readOnly.status, 1);
  EXPECT_EQ(readOnly.err, "velmora4-decode: cannot write " + dir.file("pass.csv") + ": Permission denied\n");
  EXPECT_EQ(readOnly.out, "");
  EXPECT_EQ(test::readFile(dir.file("pass.csv")), "earlier");

  const CliRun folder = decodeCli({"-o", dir.file("taken.csv"), dir.file("pass.kss")}, dir);
  EXPECT_EQ(folder.status, 1);
  EXPECT_EQ(folder.err, "velmora4-decode: cannot write " + dir.file("taken.csv") + ": Is a directory\n");

  const CliRun full = decodeCli({"-o", "/dev/full", "--tlm", "1", dir.file("pass.kss")}, dir);
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "velmora4-decode: cannot write /dev/full: No space left on device\n");
  // Standard output on a full device tells why, as a named file does.
  const int status = test::waitForExit(test::startProcess(
      {VELMORA4_DECODE_EXE, "--hexdump", "1", dir.file("pass.kss")}, "/dev/full", dir.file(".full-stderr")));
  EXPECT_EQ(status, 1);
  EXPECT_EQ(test::readFile(dir.file(".full-stderr")), "velmora4-decode: cannot write standard output: No space left on device\n");
  // So do the help and the version.
  for (const char* asked : {"--help", "--version"}) {
    EXPECT_EQ(test::waitForExit(test::startProcess({VELMORA4_DECODE_EXE, asked}, "/dev/full", dir.file(".full-stderr"))), 1)
        << asked;
    EXPECT_EQ(test::readFile(dir.file(".full-stderr")), "velmora4-decode: cannot write standard output: No space left on device\n")
        << asked;
  }
  std::filesystem::remove(dir.file(".full-stderr"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);  // no stray files
}


test::Bytes smallLog() { return sample::generate({.seed = 1, .telemetryFrames = 3}).bytes; }

// Names are compared as files: by device and inode, through links of both kinds.
TEST(FaultOutputs, AnOutputNeverReplacesAnInput) {
  test::TempDir dir;
  for (const char* name : {"p.kss", "log.csv", "log.tlm"}) test::writeFile(dir.file(name), smallLog());
  std::filesystem::create_symlink(dir.file("p.kss"), dir.file("soft.csv"));
  std::filesystem::create_hard_link(dir.file("p.kss"), dir.file("hard.csv"));
  const struct {
    std::vector<std::string> args;
    std::string input;
  } cases[] = {
      {{"-o", dir.file("p.kss"), dir.file("p.kss")}, dir.file("p.kss")},
      {{"--tlm", "1", "-o", dir.file("p.kss"), dir.file("p.kss")}, dir.file("p.kss")},
      {{dir.file("log.csv")}, dir.file("log.csv")},
      {{"--tlm", "1", dir.file("log.tlm")}, dir.file("log.tlm")},
      {{"-o", dir.file("soft.csv"), dir.file("p.kss")}, dir.file("p.kss")},
      {{"-o", dir.file("hard.csv"), dir.file("log.csv"), dir.file("p.kss")}, dir.file("p.kss")},
  };
  for (const auto& c : cases) {
    const CliRun run = decodeCli(c.args, dir);
    EXPECT_EQ(run.status, 1) << c.args.front() << ' ' << c.args.back();
    EXPECT_EQ(run.err, "velmora4-decode: would overwrite the input " + c.input + "\n");
    EXPECT_EQ(run.out, "");
  }
  const test::Bytes log = smallLog();
  for (const char* name : {"p.kss", "log.csv", "log.tlm"}) {
    EXPECT_TRUE(test::readFile(dir.file(name)) == std::string(log.begin(), log.end())) << name;
  }
}

// `-o /dev/stdout >> all.txt` appends, as every other program writing to its output would,
// by whatever name the stream is reached.
TEST(FaultOutputs, StandardStreamsAreWrittenAsTheShellOpenedThem) {
  test::TempDir dir;
  test::writeFile(dir.file("p.kss"), smallLog());
  const std::string csv = decodeCli({"-o", "-", dir.file("p.kss")}, dir).out;
  std::filesystem::create_symlink("/dev/stdout", dir.file("out-link"));
  const struct {
    std::string name;
    bool onStderr;
  } cases[] = {{"/dev/stdout", false},     {"/dev/fd/1", false},  {"/proc/self/fd/1", false},
               {"//dev/stdout", false},    {"/dev/./stdout", false}, {dir.file("out-link"), false},
               {"/dev/stderr", true},      {"/dev//stderr", true}};
  for (const auto& c : cases) {
    const std::string all = dir.file("all.txt");
    test::writeFile(all, std::string_view("earlier\n"));
    const Launch launch{c.onStderr ? dir.file(".stdout") : all, c.onStderr ? all : dir.file(".stderr"), true};
    const int status = test::waitForExit(startDecoder({"-o", c.name, dir.file("p.kss")}, launch).pid);
    EXPECT_EQ(status, 0) << c.name;
    EXPECT_TRUE(test::readFile(all) == "earlier\n" + csv) << c.name << ":\n" << test::readFile(all).substr(0, 200);
    std::filesystem::remove(dir.file(".stdout"));
    std::filesystem::remove(dir.file(".stderr"));
  }
  // A name the kernel does not know (no descriptor is spelled with a leading zero) is no stream.
  const std::string all = dir.file("all.txt");
  test::writeFile(all, std::string_view("earlier\n"));
  const Launch launch{all, dir.file(".stderr"), true};
  EXPECT_EQ(test::waitForExit(startDecoder({"-o", "/proc/self/fd/01", dir.file("p.kss")}, launch).pid), 1);
  EXPECT_EQ(test::readFile(all), "earlier\n");
  EXPECT_EQ(test::readFile(dir.file(".stderr")), "velmora4-decode: cannot write /proc/self/fd/01: No such file or directory\n");
  // Started with standard output closed, /dev/null is the device itself, not the stand-in.
  const int pid = test::startProcess({"/bin/sh", "-c", "exec \"$0\" -o /dev/null \"$1\" >&-", VELMORA4_DECODE_EXE,
                                      dir.file("p.kss")},
                                     "", dir.file("err.txt"));
  EXPECT_EQ(test::waitForExit(pid), 0) << test::readFile(dir.file("err.txt"));
}

// Standard output appended to an input is refused as -o naming the input is, and the input
// keeps its bytes.
TEST(FaultOutputs, StandardOutputThatIsAnInputIsRefused) {
  test::TempDir dir;
  const test::Bytes log = smallLog();
  test::writeFile(dir.file("in.kss"), log);
  test::writeFile(dir.file("other.kss"), log);
  const struct {
    std::vector<std::string> args;
    std::string input;
  } cases[] = {
      {{"-o", "-", dir.file("in.kss")}, dir.file("in.kss")},
      {{"-o", "/dev/stdout", dir.file("in.kss")}, dir.file("in.kss")},
      {{"--tlm", "1", "-o", "-", dir.file("in.kss")}, dir.file("in.kss")},
      {{"--hexdump", "1", dir.file("in.kss")}, dir.file("in.kss")},
      {{"--passes", "--merge", "-o", "-", dir.file("other.kss"), dir.file("in.kss")}, dir.file("in.kss")},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(dir.file(".stderr"));
    const Launch launch{dir.file("in.kss"), dir.file(".stderr"), true};
    EXPECT_EQ(test::waitForExit(startDecoder(c.args, launch).pid), 1) << c.args[1];
    EXPECT_EQ(test::readFile(dir.file(".stderr")), "velmora4-decode: would overwrite the input " + c.input + "\n");
    EXPECT_TRUE(test::readFile(dir.file("in.kss")) == std::string(log.begin(), log.end())) << c.args[1];
  }
  // Standard input read from the file standard output appends to: the same, told as '-'.
  const int pid = test::startProcess({"/bin/sh", "-c", "exec \"$0\" - < \"$1\" >> \"$1\"", VELMORA4_DECODE_EXE,
                                      dir.file("in.kss")},
                                     "", dir.file("err.txt"));
  EXPECT_EQ(test::waitForExit(pid), 1);
  EXPECT_EQ(test::readFile(dir.file("err.txt")), "velmora4-decode: would overwrite the input -\n");
  EXPECT_TRUE(test::readFile(dir.file("in.kss")) == std::string(log.begin(), log.end()));
  // A device is no file to overwrite: /dev/null read and written is an empty run.
  const int null = test::startProcess({"/bin/sh", "-c", "exec \"$0\" -q - < /dev/null > /dev/null", VELMORA4_DECODE_EXE},
                                      "", dir.file("err.txt"));
  EXPECT_EQ(test::waitForExit(null), 0) << test::readFile(dir.file("err.txt"));
}

// Where the data goes to a file, standard output carries nothing, so a shell that appends it to
// an input (p.kss >> p.kss) leaves the input as it was: the file written is told on standard
// error, and not at all with -q.
TEST(FaultOutputs, MessagesNeverGoToStandardOutput) {
  test::TempDir dir;
  const test::Bytes log = smallLog();
  test::writeFile(dir.file("in.kss"), log);
  test::writeFile(dir.file("a.kss"), sample::generate({.seed = 2, .telemetryFrames = 3}).bytes);
  const struct {
    std::vector<std::string> args;
    std::string written;
  } cases[] = {
      {{dir.file("in.kss")}, dir.file("in.csv")},
      {{"--passes", dir.file("in.kss")}, dir.file("in.passes.csv")},
      {{"--tlm", "1", dir.file("in.kss")}, dir.file("in.tlm")},
      {{"--hexdump", "1", "-o", dir.file("x.txt"), dir.file("in.kss")}, dir.file("x.txt")},
      {{"-o", dir.file("x.csv"), dir.file("in.kss")}, dir.file("x.csv")},
      {{"--merge", "--format", "jsonl", dir.file("a.kss"), dir.file("in.kss")}, dir.file("in.jsonl")},
  };
  for (const bool quiet : {false, true}) {
    for (const auto& c : cases) {
      std::filesystem::remove(dir.file(".stderr"));
      std::vector<std::string> args = c.args;
      if (quiet) args.insert(args.begin(), "-q");
      const std::string what = ::testing::PrintToString(args);
      const Launch launch{dir.file("in.kss"), dir.file(".stderr"), true};
      EXPECT_EQ(test::waitForExit(startDecoder(args, launch).pid), 0) << what;
      EXPECT_TRUE(test::readFile(dir.file("in.kss")) == std::string(log.begin(), log.end())) << what;
      const std::string told = test::readFile(dir.file(".stderr"));
      EXPECT_TRUE(quiet ? told.empty() : told.ends_with("velmora4-decode: " + c.written + " has been written\n"))
          << what << ": " << told;
      EXPECT_TRUE(std::filesystem::exists(c.written)) << c.written;
    }
  }
}

// Memory that runs out (a merge holds every record) is told, exit status 1, and no output file
// is left: not std::bad_alloc escaping and the process aborted. 50 MB of address space holds
// the program and a small run (some 25 MB), not the merge of two logs of 100 000 frames.
TEST(FaultMemory, RunningOutOfMemoryIsToldAndLeavesNoOutput) {
  if (!test::kCanLimitAddressSpace) GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here";
  test::TempDir dir;
  ASSERT_TRUE(sample::writeLogFile(dir.file("a.kss"), {.seed = 4, .telemetryFrames = 100'000, .keepExpected = false}));
  ASSERT_TRUE(sample::writeLogFile(dir.file("b.kss"), {.seed = 5, .telemetryFrames = 100'000, .keepExpected = false}));
  test::writeFile(dir.file("small.kss"), smallLog());
  const auto limited = [&](const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/bin/sh", "-c", "ulimit -v 50000 && exec \"$0\" \"$@\"", VELMORA4_DECODE_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::waitForExit(test::startProcess(argv, dir.file("out.txt"), dir.file("err.txt")));
  };
  ASSERT_EQ(limited({"-q", "--merge", "-o", dir.file("small.csv"), dir.file("small.kss")}), 0) << test::readFile(dir.file("err.txt"));
  for (const std::vector<std::string>& mode : {std::vector<std::string>{"--merge"}, {"--merge", "--passes"}}) {
    std::vector<std::string> args = mode;
    args.insert(args.end(), {"-o", dir.file("run.csv"), dir.file("a.kss"), dir.file("b.kss")});
    const std::string what = ::testing::PrintToString(mode);
    EXPECT_EQ(limited(args), 1) << what << ": " << test::readFile(dir.file("err.txt"));
    EXPECT_TRUE(test::readFile(dir.file("err.txt"))
                    .ends_with("velmora4-decode: out of memory: the run needs more memory than this process may use\n"))
        << what << ": " << test::readFile(dir.file("err.txt"));
    EXPECT_EQ(test::readFile(dir.file("out.txt")), "") << what;
    EXPECT_FALSE(std::filesystem::exists(dir.file("run.csv"))) << what;
  }
  std::set<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) left.insert(entry.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"a.kss", "b.kss", "small.kss", "small.csv", "out.txt", "err.txt"}));
}

// Interrupted while the CSV is being written (the decoder waits for more of its input): the
// earlier file is as it was, and nothing else is left.
// Waits (10 s at most) until the reader of the FIFO written through `writer` has taken all of it.
bool allRead(int writer) {
  int unread = 1;
  for (int waited = 0; waited < 10000 && unread > 0; ++waited) {
    if (ioctl(writer, FIONREAD, &unread) != 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return unread == 0;
}

TEST(FaultOutputs, AnInterruptLeavesNoTemporaryFile) {
  test::TempDir dir;
  const std::string fifo = dir.file("in.kss");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const test::Bytes log = sample::generate({.seed = 6, .telemetryFrames = 100}).bytes;
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    test::writeFile(dir.file("in.csv"), std::string_view("earlier"));
    const Started started = startDecoder({fifo}, {dir.file(".stdout"), dir.file(".stderr")});
    const int writer = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, log.data(), log.size() / 2), static_cast<ssize_t>(log.size() / 2));
    EXPECT_TRUE(allRead(writer));  // once the decoder has read what was sent, its output is open
    kill(started.pid, sig);
    int status = 0;
    waitpid(started.pid, &status, 0);
    close(writer);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig;
    EXPECT_EQ(test::readFile(dir.file("in.csv")), "earlier") << sig;
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.insert(entry.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{".stderr", ".stdout", "in.csv", "in.kss"})) << sig;
  }
}

// velmora4-decode for a user without root rights: a copy in the test's folder, which the build
// folder may not be open to.
std::string programForAnyUser(const test::TempDir& dir) {
  const std::string program = dir.file(".velmora4-decode-any");
  std::filesystem::copy_file(VELMORA4_DECODE_EXE, program, std::filesystem::copy_options::overwrite_existing);
  ::chmod(program.c_str(), 0755);
  return program;
}

// A writable file in a folder that takes no new files: its new content is written elsewhere and
// copied over the old only once whole, so an interrupt or a failed write leaves it as it was.
// Only without such a place is it written as it goes, and that is told before the run.
TEST(FaultOutputs, AFileWrittenWhereItIsKeepsItsContentUntilTheRunIsDone) {
  if (geteuid() != 0) GTEST_SKIP() << "a folder closed to the user but with a file open to it needs root to make";
  test::TempDir dir;
  const std::string program = programForAnyUser(dir);
  std::filesystem::create_directory(dir.file("closed"));
  const std::string target = dir.file("closed/w.csv");
  test::writeFile(target, std::string_view("earlier"));
  ASSERT_EQ(chmod(target.c_str(), 0666), 0);
  ASSERT_EQ(chmod(dir.file("closed").c_str(), 0555), 0);
  const test::Bytes log = sample::generate({.seed = 8, .telemetryFrames = 1000}).bytes;  // ~350 KB of CSV
  test::writeFile(dir.file("p.kss"), log);
  const std::string csv = decodeCli({"-o", "-", dir.file("p.kss")}, dir).out;
  const auto reset = [&] { test::writeFile(target, std::string_view("earlier")); };

  // Interrupted half way through its input, long after the first 64 KiB of CSV were written.
  const std::string fifo = dir.file("in.kss");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  ASSERT_EQ(chmod(fifo.c_str(), 0666), 0);
  const int pid = test::startProcess({program, "-o", target, fifo}, dir.file("out.txt"), dir.file("err.txt"), true);
  const int writer = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, log.data(), log.size() / 2), static_cast<ssize_t>(log.size() / 2));
  EXPECT_TRUE(allRead(writer));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // what was read is decoded
  kill(pid, SIGINT);
  EXPECT_EQ(test::waitForExit(pid), -1);
  close(writer);
  EXPECT_TRUE(test::readFile(target) == "earlier");

  // Whole: copied over the old content, the file itself kept.
  const auto identity = identityOf(target);
  CliRun whole = decodeCli({"-o", target, dir.file("p.kss")}, dir, true);
  EXPECT_EQ(whole.status, 0) << whole.err;
  EXPECT_EQ(whole.err, "velmora4-decode: " + target + " has been written\n");
  EXPECT_TRUE(test::readFile(target) == csv);
  EXPECT_EQ(identityOf(target), identity);

  // Past the file-size limit, the same way; and as it goes where no other place takes a file,
  // told before the run and after the failure.
  const std::vector<std::string> noInterimPlace{"TMPDIR=" + dir.file("closed")};
  const struct {
    const std::vector<std::string>* environment;
    std::uint64_t limit;
    int status;
    std::string err;
    bool keepsEarlier;
  } cases[] = {
      {nullptr, 100'000, 1, "velmora4-decode: cannot write " + target + ": File too large\n", true},
      {&noInterimPlace, 0, 0,
       "velmora4-decode: " + target + " is written as it goes: an interruption leaves it part written\n"
       "velmora4-decode: " + target + " has been written\n", false},
      {&noInterimPlace, 100'000, 1,
       "velmora4-decode: " + target + " is written as it goes: an interruption leaves it part written\n"
       "velmora4-decode: cannot write " + target + ": File too large; it is left part written\n", false},
  };
  for (const auto& c : cases) {
    reset();
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
      if (!std::string_view(*e).starts_with("TMPDIR=")) environment.emplace_back(*e);
    }
    if (c.environment) environment.insert(environment.end(), c.environment->begin(), c.environment->end());
    int status = -1;
    {
      std::optional<test::FileSizeLimit> small;
      if (c.limit > 0) small.emplace(c.limit);
      status = test::waitForExit(test::startProcess({program, "-o", target, dir.file("p.kss")}, dir.file("out.txt"),
                                                    dir.file("err.txt"), true, &environment));
    }
    EXPECT_EQ(status, c.status) << c.err;
    EXPECT_EQ(test::readFile(dir.file("err.txt")), c.err);
    if (c.keepsEarlier) EXPECT_TRUE(test::readFile(target) == "earlier") << c.err;
    if (c.status == 0) EXPECT_TRUE(test::readFile(target) == csv);
  }
  ASSERT_EQ(chmod(dir.file("closed").c_str(), 0755), 0);
}

TEST(FaultOutputs, NamesUpToTheFileSystemsLimitExport) {
  test::TempDir dir;
  const std::string stem(251, 'n');
  test::writeFile(dir.file(stem + ".kss"), smallLog());
  const CliRun run = decodeCli({dir.file(stem + ".kss")}, dir);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(lines(test::readFile(dir.file(stem + ".csv"))), 4u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

// Rights as the shell has them: a read-only file is refused, and a writable file in a folder
// that refuses new files is written in place.
TEST(FaultOutputs, RightsAreThoseTheShellHas) {
  test::TempDir dir;
  using std::filesystem::perms;
  std::filesystem::create_directory(dir.file("open"));
  std::filesystem::create_directory(dir.file("closed"));
  std::filesystem::permissions(dir.file("open"), perms::all);
  for (const char* name : {"open/ro.kss", "closed/w.kss"}) test::writeFile(dir.file(name), smallLog());
  test::writeFile(dir.file("open/ro.csv"), std::string_view("earlier"));
  test::writeFile(dir.file("closed/w.csv"), std::string_view("earlier"));
  std::filesystem::permissions(dir.file("open/ro.csv"), perms::owner_read | perms::group_read | perms::others_read);
  std::filesystem::permissions(dir.file("closed/w.csv"), perms::owner_read | perms::owner_write | perms::group_read |
                                                             perms::group_write | perms::others_read | perms::others_write);
  std::filesystem::permissions(dir.file("closed"), perms::owner_read | perms::owner_exec | perms::group_read |
                                                       perms::group_exec | perms::others_read | perms::others_exec);
  const auto closedFile = identityOf(dir.file("closed/w.csv"));
  const std::string csv = decodeCli({"-o", "-", dir.file("closed/w.kss")}, dir).out;

  const CliRun readOnly = decodeCli({dir.file("open/ro.kss")}, dir, true);
  EXPECT_EQ(readOnly.status, 1);
  EXPECT_EQ(readOnly.err, "velmora4-decode: cannot write " + dir.file("open/ro.csv") + ": Permission denied\n");
  EXPECT_EQ(test::readFile(dir.file("open/ro.csv")), "earlier");

  const CliRun inPlace = decodeCli({dir.file("closed/w.kss")}, dir, true);
  EXPECT_EQ(inPlace.status, 0) << inPlace.err;
  EXPECT_TRUE(test::readFile(dir.file("closed/w.csv")) == csv);
  EXPECT_EQ(identityOf(dir.file("closed/w.csv")), closedFile);

  // The reason of the step that failed: opening the file for writing.
  const CliRun proc = decodeCli({"-o", "/proc/version", dir.file("open/ro.kss")}, dir, true);
  EXPECT_EQ(proc.status, 1);
  EXPECT_EQ(proc.err, "velmora4-decode: cannot write /proc/version: Permission denied\n");
}

// A file replaced by root's run keeps its owner, group and rights, as one written in place would.
TEST(FaultOutputs, AReplacedFileKeepsItsOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  test::TempDir dir;
  test::writeFile(dir.file("theirs.kss"), smallLog());
  const std::string csv = decodeCli({"-o", "-", dir.file("theirs.kss")}, dir).out;
  const std::string theirs = dir.file("theirs.csv");
  test::writeFile(theirs, std::string_view("earlier"));
  ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(theirs.c_str(), 0640), 0);
  EXPECT_EQ(decodeCli({dir.file("theirs.kss")}, dir).status, 0);
  struct stat st {};
  ASSERT_EQ(stat(theirs.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_TRUE(test::readFile(theirs) == csv);
}

// A link is followed only by the kernel's open(): the file it leads to is written in place,
// never replaced by a file renamed onto a path resolved by hand.
TEST(FaultOutputs, SymbolicLinksAreFollowedOnlyByTheKernel) {
  test::TempDir dir;
  test::writeFile(dir.file("p.kss"), smallLog());
  test::writeFile(dir.file("real.csv"), std::string_view("earlier"));
  std::filesystem::create_symlink(dir.file("real.csv"), dir.file("p.csv"));
  const auto real = identityOf(dir.file("real.csv"));
  const CliRun run = decodeCli({dir.file("p.kss")}, dir);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("p.csv")));
  EXPECT_EQ(identityOf(dir.file("real.csv")), real);
  EXPECT_EQ(lines(test::readFile(dir.file("real.csv"))), 4u);
}

// Where the kernel refuses to follow a link (another user's link in a sticky folder), the
// export is refused and the file the link names is untouched.
TEST(FaultOutputs, ALinkPlantedInASharedFolderIsRefused) {
  test::TempDir dir;
  if (geteuid() != 0 || test::readFile("/proc/sys/fs/protected_symlinks").substr(0, 1) != "1") {
    GTEST_SKIP() << "a planted link needs root to plant and fs.protected_symlinks=1";
  }
  std::filesystem::create_directory(dir.file("shared"));
  ASSERT_EQ(chmod(dir.file("shared").c_str(), 01777), 0);
  const std::string victim = dir.file("notes.txt");
  test::writeFile(victim, std::string_view("notes"));
  ASSERT_EQ(chown(victim.c_str(), 65534, 65534), 0);
  test::writeFile(dir.file("shared/pass1.kss"), smallLog());
  ASSERT_EQ(chmod(dir.file("shared/pass1.kss").c_str(), 0644), 0);
  std::filesystem::create_symlink(victim, dir.file("shared/pass1.csv"));
  ASSERT_EQ(lchown(dir.file("shared/pass1.csv").c_str(), 12345, 12345), 0);  // another user's link
  const CliRun planted = decodeCli({dir.file("shared/pass1.kss")}, dir, true);
  EXPECT_EQ(planted.status, 1);
  EXPECT_EQ(planted.err, "velmora4-decode: cannot write " + dir.file("shared/pass1.csv") + ": Permission denied\n");
  EXPECT_EQ(test::readFile(victim), "notes");
}

}  // namespace
}  // namespace velmora4
