// SPDX-License-Identifier: GPL-3.0-or-later
// The replay server end to end: velmora4-decode --serve-kiss against the command line's own
// live client and raw loopback clients; what they receive decodes to the logs' CSV, a client
// that never reads holds up no other, paced frames never come early, and wrong arguments are
// told as such.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <chrono>
#include <regex>
#include <sstream>
#include <thread>

#include "cli/decode_command.h"
#include "decoder/field_catalogue.h"
#include "decoder/kiss_decoder.h"
#include "decoder/stamp_time.h"
#include "report/csv_writer.h"
#include "run/replay_schedule.h"
#include "tests/kiss_server.h"
#include "tests/test_support.h"
#include "tools/sample_log.h"

namespace velmora4 {
namespace {

using test::Bytes;
using Clock = std::chrono::steady_clock;

const std::string kExamples = std::string(VELMORA4_SOURCE_DIR) + "/examples/";

bool waitFor(const std::function<bool()>& done, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 20) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

std::size_t lineCount(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A server started on a port of the system's choosing; the port is read from its first line.
struct Server {
  Server(const test::TempDir& dir, std::vector<std::string> args) : errPath(dir.file("server.err")) {
    std::vector<std::string> argv{VELMORA4_DECODE_EXE, "--serve-kiss", "0"};
    argv.insert(argv.end(), args.begin(), args.end());
    pid = test::startProcess(argv, "", errPath);
    const std::regex serving(" on 127\\.0\\.0\\.1:([0-9]+),");
    std::smatch match;
    waitFor([&] {
      const std::string err = errors();
      if (!std::regex_search(err, match, serving)) return false;
      port = std::stoi(match[1]);
      return true;
    }, 20000);
  }
  ~Server() {
    if (pid > 0 && !test::exitWithin(pid, 0)) test::killProcess(pid);
  }
  [[nodiscard]] std::string errors() const { return test::readFile(errPath); }
  // Its exit status once it ended by itself within the timeout; -1 when it did not.
  int exitWithin(int timeoutMs) {
    const std::optional<int> status = test::exitWithin(pid, timeoutMs);
    if (!status) return -1;
    pid = -1;
    return *status;
  }
  int interrupt() {
    test::interruptProcess(pid);
    return exitWithin(10000);
  }
  std::string errPath;
  int pid = -1;
  int port = 0;
};

std::string csvOf(const std::vector<TelemetryRecord>& records) {
  std::ostringstream csv;
  writeCsv(csv, catalogueCaptions(), records, ".");
  return csv.str();
}

std::size_t wholeFrames(const Bytes& bytes) {
  std::size_t frames = 0;
  bool inFrame = false;
  bool open = false;
  for (const std::uint8_t b : bytes) {
    if (b == kFend) {
      if (open && inFrame) ++frames;
      open = true;
      inFrame = false;
    } else {
      inFrame = true;
    }
  }
  return frames;
}

// Unpaced, the live command line and a raw client, connected at once, each end with the
// batch CSV of the same logs, byte for byte; Ctrl+C then ends the server at once.
TEST(ServeKiss, EveryClientOfAnUnpacedReplayDecodesTheLogsCsv) {
  test::TempDir dir;
  Server server(dir, {"--speed", "0", kExamples + "pass3.kss", kExamples + "pass1.kss", kExamples + "pass2.kss"});
  ASSERT_GT(server.port, 0) << server.errors();
  const std::string golden = test::readFile(std::string(VELMORA4_SOURCE_DIR) + "/tests/data/examples_run.csv");
  const std::size_t records = lineCount(golden) - 1;

  const std::string csv = dir.file("live.csv");
  const int live = test::startProcess({VELMORA4_DECODE_EXE, "--kiss-tcp", "127.0.0.1:" + std::to_string(server.port),
                                       "-o", csv},
                                      "", dir.file("live.err"));
  test::KissClient raw(server.port);
  ASSERT_TRUE(raw.connected());
  const Bytes got = raw.readUntil([&](const Bytes& b) { return test::decodeAll(b).records.size() >= records; }, 60000);
  EXPECT_EQ(csvOf(test::decodeAll(got).records), golden);
  // The connection then stays open and quiet: nothing comes a second time.
  EXPECT_EQ(raw.readUntil([](const Bytes&) { return false; }, 300), Bytes());
  raw.close();

  EXPECT_TRUE(waitFor([&] { return lineCount(test::readFile(csv)) == records + 1; }, 60000))
      << test::readFile(dir.file("live.err"));
  test::interruptProcess(live);
  EXPECT_EQ(test::waitForExit(live), 0);
  EXPECT_EQ(test::readFile(csv), golden);

  EXPECT_EQ(server.interrupt(), 0);
  const std::string errors = server.errors();
  // The logs' 156 frames; the two empty stamp frames between them are not counted.
  EXPECT_NE(errors.find("serving 156 frames of 3 files on 127.0.0.1:"), std::string::npos) << errors;
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 6) << errors;  // serving, 2 x (came, went), summary
  EXPECT_NE(errors.find(": 156 frames sent, 0 dropped\n"), std::string::npos) << errors;
  EXPECT_NE(errors.find("velmora4-decode: stopped: 2 clients served, 0 frames dropped\n"), std::string::npos) << errors;
}

// A client that only listens (it closed its own sending side at once, as "nc -N" does) still
// gets the whole run.
TEST(ServeKiss, AClientThatSendsNothingStillGetsTheWholeRun) {
  test::TempDir dir;
  Server server(dir, {"--speed", "0", kExamples + "pass3.kss", kExamples + "pass1.kss", kExamples + "pass2.kss"});
  ASSERT_GT(server.port, 0) << server.errors();
  const std::string golden = test::readFile(std::string(VELMORA4_SOURCE_DIR) + "/tests/data/examples_run.csv");
  test::KissClient listener(server.port, 4096);
  ASSERT_TRUE(listener.connected());
  ASSERT_TRUE(listener.stopSending());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the server sees the end of its input first
  const Bytes got = listener.readUntil(
      [&](const Bytes& b) { return test::decodeAll(b).records.size() >= lineCount(golden) - 1; }, 60000);
  EXPECT_EQ(csvOf(test::decodeAll(got).records), golden);
  listener.close();
  EXPECT_EQ(server.interrupt(), 0);
}

// Clients that had the whole of a quiet replay (unpaced, no loop) and left are noticed and
// free their places, though the replay has nothing more to send them.
TEST(ServeKiss, ClientsThatLeaveAQuietReplayAreNoticed) {
  test::TempDir dir;
  Server server(dir, {"--speed", "0", kExamples + "pass1.kss"});
  ASSERT_GT(server.port, 0) << server.errors();
  for (int i = 0; i < 3; ++i) {
    test::KissClient client(server.port);
    ASSERT_TRUE(client.connected());
    const Bytes got = client.readUntil([](const Bytes& b) { return test::decodeAll(b).records.size() >= 40; }, 20000);
    EXPECT_EQ(test::decodeAll(got).records.size(), 40u);
  }
  const auto gone = [&] {
    const std::string errors = server.errors();
    std::size_t count = 0;
    for (std::size_t at = 0; (at = errors.find("disconnected (closed by the client)", at)) != std::string::npos; ++at) ++count;
    return count;
  };
  EXPECT_TRUE(waitFor([&] { return gone() == 3; }, 20000)) << server.errors();
  EXPECT_EQ(server.interrupt(), 0);
}

// A client of a paced replay that had every frame so far and then left lost nothing: frames
// the replay releases after it left are not its dropped frames.
TEST(ServeKiss, AClientThatLeavesAPacedReplayDroppedNothing) {
  test::TempDir dir;
  const sample::Log log = sample::generate({.seed = 6, .telemetryFrames = 100, .stampEvery = 1});
  test::writeFile(dir.file("paced.kss"), log.bytes);
  // 10 s between stamps, 50 times faster: a record every 200 ms, for as long as the test needs.
  Server server(dir, {"--speed", "50", "--loop", dir.file("paced.kss")});
  ASSERT_GT(server.port, 0) << server.errors();
  {
    test::KissClient client(server.port);
    ASSERT_TRUE(client.connected());
    const Bytes got = client.readUntil([](const Bytes& b) { return test::decodeAll(b).records.size() >= 3; }, 20000);
    ASSERT_EQ(test::decodeAll(got).records.size(), 3u);
  }
  EXPECT_TRUE(waitFor([&] { return server.errors().find("closed by the client") != std::string::npos; }, 20000))
      << server.errors();
  EXPECT_TRUE(std::regex_search(server.errors(), std::regex("\\(closed by the client\\): [0-9]+ frames? sent, 0 dropped\n")))
      << server.errors();
  EXPECT_EQ(server.interrupt(), 0);
}

// Paced fast, a client that never reads falls behind and loses frames, told on standard error,
// while one that reads gets every frame; the end of the run then ends the server, and what the
// stuck client got is whole frames, as many as it was told.
TEST(ServeKiss, AClientThatNeverReadsHoldsUpNoOther) {
  test::TempDir dir;
  const sample::Log log = sample::generate({.seed = 5, .telemetryFrames = 20000, .stampEvery = 1});
  test::writeFile(dir.file("long.kss"), log.bytes);
  // 10 s between stamps, 50000 times faster: the run lasts some 4 s.
  Server server(dir, {"--speed", "50000", dir.file("long.kss")});
  ASSERT_GT(server.port, 0) << server.errors();

  test::KissClient reader(server.port);
  ASSERT_TRUE(reader.connected());
  Bytes got;
  std::thread reading([&] {
    const auto all = [&](const Bytes& b) { return wholeFrames(b) >= 2 * log.expected.size(); };  // a stamp each
    got = reader.readUntil(all, 120000);
  });
  EXPECT_TRUE(waitFor([&] { return server.errors().find(" connected\n") != std::string::npos; }, 10000));
  test::KissClient stuck(server.port, 4096);
  reading.join();
  ASSERT_TRUE(stuck.connected());
  const test::DecodedBytes decoded = test::decodeAll(got);
  ASSERT_EQ(decoded.records.size(), log.expected.size());
  for (std::size_t i = 0; i < decoded.records.size(); ++i) {
    ASSERT_EQ(decoded.records[i].values, log.expected[i].values) << i;
  }

  EXPECT_EQ(server.exitWithin(60000), 0) << server.errors();
  const std::string errors = server.errors();
  EXPECT_NE(errors.find(": 40000 frames sent, 0 dropped\n"), std::string::npos) << errors;
  EXPECT_NE(errors.find("is more than 1 MiB behind: its oldest frames are dropped\n"), std::string::npos) << errors;
  const std::regex stuckLine("disconnected \\(the replay ended\\): ([0-9]+) frames? sent, ([1-9][0-9]*) dropped\n");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(errors, match, stuckLine)) << errors;
  EXPECT_NE(errors.find("the replay ended: 2 clients served, " + std::string(match[2]) + " frames dropped\n"),
            std::string::npos)
      << errors;
  const Bytes stuckGot = stuck.readUntil([](const Bytes&) { return false; }, 10000);
  EXPECT_EQ(wholeFrames(stuckGot), std::stoull(match[1]));
  const test::DecodedBytes fromStuck = test::decodeAll(stuckGot);
  EXPECT_EQ(fromStuck.counts.shortFrames + fromStuck.counts.brokenEscapes, 0u);
}

Bytes stampFrameAt(std::string_view text) {
  Bytes frame;
  sample::appendFrame(frame, sample::stampFrame(text));
  return frame;
}

// A log whose stamps jump from 2016 to 2099 and back, a telemetry frame after each.
Bytes farOffStampsLog() {
  Bytes log;
  for (const char* stamp : {"04.02.2016 12:00:00.000 UTC", "04.02.2099 12:00:00.000 UTC", "04.02.2016 12:00:01.000 UTC"}) {
    log = test::concat({log, stampFrameAt(stamp)});
    sample::appendFrame(log, test::telemetryFrameOfLength(111, static_cast<std::uint8_t>(log.size())));
  }
  return log;
}

// Paced, no frame arrives before its time (counted from the client's connect, which the
// timeline's start follows), and stamps far apart hold nothing up: the jump to 2099 waits the
// pass gap (1 s at 300 times the pace), the jump back nothing; the end of the run then ends the
// server. Only lower bounds: a busy machine may make any frame late.
TEST(ServeKiss, PacedFramesNeverComeBeforeTheirStampsAndFarOffOnesHoldNothingUp) {
  Bytes steady;
  for (const int s : {0, 1, 2, 12, 13}) {
    sample::appendFrame(steady, sample::stampFrame(stampTextOf(sample::kPassEpochMs + s * 1000)));
    sample::appendFrame(steady, test::telemetryFrameOfLength(111, static_cast<std::uint8_t>(s + 1)));
  }
  const struct {
    const char* speed;
    Bytes log;
    std::vector<int> earliestMs;  // of each record
  } cases[] = {
      {"20", steady, {0, 50, 100, 600, 650}},
      {"300", farOffStampsLog(), {0, static_cast<int>(kLongestSilenceMs / 300), static_cast<int>(kLongestSilenceMs / 300)}},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    test::writeFile(dir.file("paced.kss"), c.log);
    Server server(dir, {"--speed", c.speed, dir.file("paced.kss")});
    ASSERT_GT(server.port, 0) << server.errors();
    const auto connected = Clock::now();
    test::KissClient client(server.port);
    ASSERT_TRUE(client.connected());
    std::vector<Clock::duration> arrivals;
    client.readUntil([&](const Bytes&) { return arrivals.size() >= c.earliestMs.size(); }, 20000, [&](const Bytes& b) {
      while (test::decodeAll(b).records.size() > arrivals.size()) arrivals.push_back(Clock::now() - connected);
    });
    client.close();
    ASSERT_EQ(arrivals.size(), c.earliestMs.size()) << c.speed;
    for (std::size_t i = 0; i < arrivals.size(); ++i) {
      EXPECT_GE(arrivals[i], std::chrono::milliseconds(c.earliestMs[i] - 2)) << c.speed << " record " << i;
    }
    EXPECT_EQ(server.exitWithin(20000), 0) << server.errors();
  }
}

// At the slowest speed the jump to 2099 waits 3.5 days (the pass gap, 1000 times), not 83 000
// years, which would not fit the clock's nanoseconds; Ctrl+C ends the wait.
TEST(ServeKiss, AStampYearsAheadAtTheSlowestSpeedWaitsThePassGap) {
  test::TempDir dir;
  test::writeFile(dir.file("far.kss"), farOffStampsLog());
  Server server(dir, {"--speed", "0.001", dir.file("far.kss")});
  ASSERT_GT(server.port, 0) << server.errors();
  test::KissClient client(server.port);
  ASSERT_TRUE(client.connected());
  const Bytes got = client.readUntil([](const Bytes&) { return false; }, 500);
  EXPECT_EQ(test::decodeAll(got).records.size(), 1u);
  EXPECT_EQ(server.interrupt(), 0);
  EXPECT_NE(server.errors().find("(the server stopped): 2 frames sent, 0 dropped\n"), std::string::npos) << server.errors();
}

#ifndef _WIN32
// An endless input is read up to the bound, then refused; the help tells the bounds.
TEST(ServeKiss, AnEndlessInputIsRefusedAtTheBound) {
  test::TempDir dir;
  const int pid = test::startProcess({VELMORA4_DECODE_EXE, "--serve-kiss", "0", "/dev/zero"}, "", dir.file("err.txt"));
  const std::optional<int> status = test::exitWithin(pid, 60000);
  if (!status) test::killProcess(pid);
  EXPECT_EQ(status, 1);
  const std::string mib = std::to_string(kMostReplayBytes >> 20) + " MiB";
  EXPECT_EQ(test::readFile(dir.file("err.txt")),
            "velmora4-decode: cannot read /dev/zero: the logs go past " + mib + ", the most a replay holds\n");
  EXPECT_NE(decodeUsage().find("A run of more than " + mib + " or " + std::to_string(kMostReplayFrames)), std::string::npos);
}
#endif  // Windows has no endless device to read

TEST(ServeKiss, WrongArgumentsAreToldAndExit2) {
  const std::string log = kExamples + "pass1.kss";
  const struct {
    std::vector<std::string> args;
    std::string told;
  } cases[] = {
      {{"--serve-kiss"}, "--serve-kiss needs a value"},
      {{"--serve-kiss", "", log}, "--serve-kiss needs [HOST:]PORT with a port from 0 to 65535, not ''"},
      {{"--serve-kiss", "70000", log}, "--serve-kiss needs [HOST:]PORT with a port from 0 to 65535, not '70000'"},
      {{"--serve-kiss", "127.0.0.1:x", log}, "with a port from 0 to 65535"},
      {{"--serve-kiss", "::1:8001", log}, "(an IPv6 address in brackets)"},
      {{"--serve-kiss", "8001"}, "no input file"},
      {{"--serve-kiss", "8001", "--speed", "-1", log}, "--speed needs 0 (as fast as each client reads) or a number"},
      {{"--serve-kiss", "8001", "--speed", "1e-12", log}, "--speed needs 0 (as fast as each client reads) or a number"},
      {{"--serve-kiss", "8001", "--speed", "fast", log}, "not 'fast'"},
      {{"--serve-kiss", "8001", "--speed", "nan", log}, "not 'nan'"},
      {{"--serve-kiss", "8001", "--speed", log}, "not '" + log + "'"},
      {{"--serve-kiss", "8001", "-o", "out.csv", log},
       "--serve-kiss sends the logs' frames as they are; it takes no -o"},
      {{"--serve-kiss", "8001", "--kiss-tcp", "h:1", log}, "it takes no -o"},
      {{"--serve-kiss", "8001", "--merge", log}, "it takes no -o"},
      {{"--serve-kiss", "8001", "--format", "jsonl", log}, "it takes no -o"},
      {{"--speed", "2", log}, "--speed and --loop go with --serve-kiss"},
      {{"--loop", log}, "--speed and --loop go with --serve-kiss"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(parseDecodeArguments(c.args, error)) << c.args.back();
    EXPECT_NE(error.find(c.told), std::string::npos) << c.args.back() << ": " << error;
  }
  // As the program says it.
  test::TempDir dir;
  std::vector<std::string> argv{VELMORA4_DECODE_EXE, "--serve-kiss", "8001", "--speed", "-1", log};
  EXPECT_EQ(test::waitForExit(test::startProcess(argv, "", dir.file("err.txt"))), 2);
  EXPECT_EQ(test::readFile(dir.file("err.txt")),
            "velmora4-decode: --speed needs 0 (as fast as each client reads) or a number from 0.001 to 10000000, not '-1'\n"
            "Try 'velmora4-decode --help'\n");
}

// A port another program listens on is a failure, told before anything is served; so are an
// input that cannot be read and logs without a frame.
TEST(ServeKiss, APortInUseOrAnUnreadableInputIsAFailure) {
  test::TempDir dir;
  test::KissServer other;
  const std::string log = kExamples + "pass1.kss";
  const auto run = [&](const std::vector<std::string>& args) {
    std::vector<std::string> argv{VELMORA4_DECODE_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::waitForExit(test::startProcess(argv, "", dir.file("err.txt")));
  };
  const std::string port = std::to_string(other.port());
  EXPECT_EQ(run({"--serve-kiss", port, log}), 1);
  EXPECT_EQ(test::readFile(dir.file("err.txt")),
            "velmora4-decode: cannot listen on 127.0.0.1:" + port + ": Address already in use\n");
  test::writeFile(dir.file("empty.kss"), std::string_view("no frame here"));
  EXPECT_EQ(run({"--serve-kiss", "0", dir.file("empty.kss")}), 1);
  EXPECT_EQ(test::readFile(dir.file("err.txt")), "velmora4-decode: the logs hold no frame: there is nothing to serve\n");
  EXPECT_EQ(run({"--serve-kiss", "0", log, dir.file("missing.kss")}), 1);
  EXPECT_EQ(test::readFile(dir.file("err.txt")),
            "velmora4-decode: cannot read " + dir.file("missing.kss") + ": " + test::missingFileText() + "\n");
}

}  // namespace
}  // namespace velmora4
