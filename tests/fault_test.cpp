// Hostile inputs and failing outputs, end to end through the command line: every case ends
// with a clear message and exit status, and nothing written is lost.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "kiss_decoder.h"
#include "sample_log.h"
#include "test_support.h"

namespace velmora4 {
namespace {

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs velmora4-decode; `unprivileged` drops root rights first, so rights on files count.
CliRun decodeCli(std::vector<std::string> args, const test::TempDir& dir, bool unprivileged = false) {
  const std::string outPath = dir.file(".stdout");
  const std::string errPath = dir.file(".stderr");
  std::string program = VELMORA4_DECODE_EXE;
  if (unprivileged && geteuid() == 0) {
    // The build folder may be closed to other users: run a copy from the test's own folder.
    program = dir.file(".velmora4-decode");
    std::filesystem::copy_file(VELMORA4_DECODE_EXE, program, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all | std::filesystem::perms::others_read |
                                              std::filesystem::perms::others_exec);
  }
  args.insert(args.begin(), program);
  CliRun run;
  run.status = test::waitForExit(test::startProcess(args, outPath, errPath, unprivileged));
  run.out = test::readFile(outPath);
  run.err = test::readFile(errPath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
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
    EXPECT_EQ(run.out, csv + " has been written\n");
    EXPECT_EQ(lines(test::readFile(csv)), 4u) << name;
  }
}

// Runs velmora4-decode while the test feeds `bytes` in pieces, as a slow writer would: through
// a pipe at the child's descriptor `childFd`, or, with childFd < 0, through the FIFO `fifo`
// opened only after the decoder has started.
CliRun decodeFed(const std::vector<std::string>& args, const test::Bytes& bytes, int childFd,
                 const std::string& fifo, const test::TempDir& dir) {
  int pipeFds[2] = {-1, -1};
  if (childFd >= 0 && pipe(pipeFds) != 0) return {};
  std::vector<std::string> argv{VELMORA4_DECODE_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  const std::string outPath = dir.file(".stdout");
  const std::string errPath = dir.file(".stderr");
  const pid_t pid = fork();
  if (pid == 0) {
    const int o = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(126);
    if (childFd >= 0 && (dup2(pipeFds[0], childFd) < 0 || close(pipeFds[1]) != 0)) _exit(126);
    execv(cargv[0], cargv.data());
    _exit(127);
  }
  int writer = pipeFds[1];
  if (childFd >= 0) {
    close(pipeFds[0]);
  } else {
    writer = open(fifo.c_str(), O_WRONLY);
  }
  for (std::size_t at = 0; at < bytes.size(); at += 4000) {
    const std::size_t n = std::min<std::size_t>(4000, bytes.size() - at);
    if (write(writer, bytes.data() + at, n) != static_cast<ssize_t>(n)) break;
    if (at % 40000 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  close(writer);
  CliRun run;
  run.status = test::waitForExit(pid);
  run.out = test::readFile(outPath);
  run.err = test::readFile(errPath);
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
  };
  for (const auto& c : cases) {
    const CliRun run = decodeFed(c.args, log, c.childFd, dir.file("fifo.kss"), dir);
    EXPECT_EQ(run.status, 0) << c.args.back() << run.err;
    EXPECT_EQ(run.err, "") << c.args.back();
    EXPECT_TRUE(run.out == c.want.out) << c.args.back() << ": " << lines(run.out) << " lines";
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
  test::Bytes bigFrame(100'000'000, 0x41);
  bigFrame[0] = 0xC0;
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
      {"one-frame-100MB.kss", bigFrame, "1 frame cut off by the end of its file"},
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
    } else if (*c.summary == '\0') {
      EXPECT_EQ(run.err, "") << c.name;
      EXPECT_EQ(lines(run.out), 1u) << c.name;
    } else {
      EXPECT_EQ(run.err, std::string("velmora4-decode: ") + c.summary + "\n") << c.name;
    }
  }
}

TEST(FaultContent, AMillionTelemetryFramesAreAllWritten) {
  test::TempDir dir;
  const auto log = sample::generate({.seed = 2, .telemetryFrames = 1'000'000, .stampEvery = 50, .keepExpected = false});
  test::writeFile(dir.file("million.kss"), log.bytes);
  const CliRun run = decodeCli({dir.file("million.kss")}, dir);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");  // the command line keeps every frame: no capacity applies
  EXPECT_EQ(lines(test::readFile(dir.file("million.csv"))), 1'000'001u);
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

  const CliRun run = decodeCli({"-o", "-", path}, dir);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(lines(run.out), 3u);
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
  if (!asRoot) std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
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
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);  // no stray files
}

}  // namespace
}  // namespace velmora4
