// SPDX-License-Identifier: GPL-3.0-or-later
// Live decoding: the framer's log decodes to the live run's records, and the command line
// against a KISS server on loopback decodes every frame sent, in order, across a reconnect.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include "decoder/kiss_decoder.h"
#include "decoder/live_framer.h"
#include "io/tnc_link.h"
#include "report/csv_writer.h"
#include "tests/kiss_server.h"
#include "tests/test_support.h"
#include "tools/sample_log.h"

namespace velmora4 {
namespace {

using test::Bytes;

// The frames a TNC sends: telemetry frames (one with every field byte escaped), one FEND each.
struct Sent {
  std::vector<Bytes> frames;  // each FEND ... FEND
  std::vector<TelemetryRecord> records;
};

Sent tncFrames(std::size_t n) {
  Sent sent;
  const auto log = sample::generate({.seed = 21, .telemetryFrames = n, .stampEvery = 0});
  std::size_t at = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t end = static_cast<std::size_t>(
        std::find(log.bytes.begin() + static_cast<long>(at) + 1, log.bytes.end(), kFend) - log.bytes.begin());
    sent.frames.emplace_back(log.bytes.begin() + static_cast<long>(at), log.bytes.begin() + static_cast<long>(end) + 1);
    sent.records.push_back(log.expected[i]);
    at = end + 1;
  }
  Bytes escaped = test::telemetryFrameOfLength(120, 0xC0);
  sent.frames.push_back(test::kissFrame(escaped));
  DecodingState s;
  decodeLogBytes(s, sent.frames.back());
  sent.records.push_back(s.record(1));
  return sent;
}

Bytes join(const std::vector<Bytes>& parts, std::size_t from, std::size_t to) {
  Bytes out;
  for (std::size_t i = from; i < to; ++i) out.insert(out.end(), parts[i].begin(), parts[i].end());
  return out;
}

TEST(LiveFramer, StampsEachFrameAndLogsWhatItDecodes) {
  const Sent sent = tncFrames(4);
  int tick = 0;
  LiveFramer framer([&] { return "12.12.2026 10:00:0" + std::to_string(tick++) + ".000 UTC"; });
  const Bytes stream = test::concat({{0x41, 0x42}, join(sent.frames, 0, 2), {0xC0, 0xC0}, join(sent.frames, 2, 5)});
  Bytes log;
  // Byte by byte, as the slowest connection would deliver it.
  for (const std::uint8_t b : stream) framer.receive(std::span(&b, 1), log);
  EXPECT_EQ(framer.framesReceived(), 5u);

  DecodingState live;
  KissStream stream2(live, {});
  for (std::size_t at = 0; at < log.size(); at += 7) stream2.feed(std::span(log).subspan(at, std::min<std::size_t>(7, log.size() - at)));
  DecodingState fromFile;
  decodeLogBytes(fromFile, log);
  ASSERT_EQ(live.recordCount, 5);
  ASSERT_EQ(fromFile.recordCount, 5);
  for (int n = 1; n <= 5; ++n) {
    EXPECT_EQ(live.record(n).values, sent.records[static_cast<std::size_t>(n - 1)].values) << n;
    EXPECT_EQ(fromFile.record(n).stamp, live.record(n).stamp);
    EXPECT_EQ(live.record(n).stamp, "\t12.12.2026 10:00:0" + std::to_string(n - 1) + ".000 UTC");
  }
}

// Frames of every kind a TNC may send, each FEND ... FEND: telemetry, its own stamp frames (one
// opened by a broken escape), short and tiny frames, and telemetry whose marker or first byte
// comes through an escape. Only telemetry frames take a stamp; each must still decode with the
// receive time of its first byte, as when every frame had one.
TEST(LiveFramer, TheLogDecodesToTheStreamsRecordsWithTheirReceiveStamps) {
  const auto raw = [](std::initializer_list<Bytes> parts) {
    return test::concat({test::bytes({kFend}), test::concat(parts), test::bytes({kFend})});
  };
  const auto text = [](std::string_view s) { return Bytes(s.begin(), s.end()); };
  const auto telemetry = [](std::uint8_t fill) { return test::telemetryFrameOfLength(120, fill); };
  const Bytes t = telemetry(0x33);
  const std::vector<Bytes> frames = {
      test::kissFrame(telemetry(0x11)),
      raw({{kStampMarker}, text("01.01.2020 00:00:00.000 UTC")}),  // the TNC's own stamp
      test::kissFrame(telemetry(0x22)),
      raw({{kFesc, kStampMarker}, text("29.02.2016 11:11:11.111 UTC")}),  // a stamp after a broken escape
      test::kissFrame(telemetry(0x44)),
      test::kissFrame(test::telemetryFrameOfLength(20)),  // marker at 9, too short
      raw({{0x01}}),
      raw({Bytes(t.begin(), t.begin() + 8), {kFesc, kStampMarker}, Bytes(t.begin() + 9, t.end())}),  // marker escaped
      raw({{kFesc, kFesc, kStampMarker}, Bytes(t.begin() + 1, t.end())}),  // long, but a stamp frame
      raw({{kFesc, kTfend}, Bytes(t.begin() + 1, t.end())}),                // first byte escaped
      raw({Bytes(t.begin(), t.begin() + 110)}),                             // one byte short
      raw({Bytes(t.begin(), t.begin() + 111)}),                             // just long enough
  };
  using namespace std::chrono;
  const auto stampOf = [](int n) { return receiveStampText(system_clock::time_point{milliseconds(1765530000000 + n)}); };
  // As every frame with a stamp before it would log them.
  Bytes everyFrameStamped;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    sample::appendFrame(everyFrameStamped, sample::stampFrame(stampOf(static_cast<int>(i))));
    everyFrameStamped.insert(everyFrameStamped.end(), frames[i].begin(), frames[i].end());
  }
  DecodingState reference;
  decodeLogBytes(reference, everyFrameStamped);
  ASSERT_EQ(reference.recordCount, 6);
  const Bytes stream = join(frames, 0, frames.size());
  for (const std::size_t piece : {std::size_t{1}, std::size_t{5}, stream.size()}) {
    int calls = 0;
    LiveFramer framer([&] { return stampOf(calls++); });
    Bytes log;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
      framer.receive(std::span(stream).subspan(at, std::min(piece, stream.size() - at)), log);
    }
    DecodingState fromLog;
    decodeLogBytes(fromLog, log);
    ASSERT_EQ(fromLog.recordCount, reference.recordCount) << piece;
    for (int n = 1; n <= reference.recordCount; ++n) {
      EXPECT_EQ(fromLog.record(n).stamp, reference.record(n).stamp) << piece << " record " << n;
      EXPECT_EQ(fromLog.record(n).values, reference.record(n).values) << piece << " record " << n;
    }
    EXPECT_EQ(framer.framesReceived(), frames.size());
    EXPECT_EQ(framer.framesEnded(), frames.size());
  }
}

// A TNC that sends tiny frames or noise must not fill the disk faster than it sends: only
// telemetry frames (111 bytes or more) take a stamp of some 30 bytes.
TEST(LiveFramer, TinyFramesAndNoiseLeaveALogAboutAsLargeAsWhatArrived) {
  Bytes tiny{kFend};
  for (int i = 0; i < 20000; ++i) {
    tiny.push_back(static_cast<std::uint8_t>(i % 0xC0));
    tiny.push_back(kFend);
  }
  Bytes noise(1 << 20);
  std::mt19937 random(5);
  for (auto& b : noise) b = static_cast<std::uint8_t>(random());
  const struct {
    const char* name;
    const Bytes& bytes;
    double most;  // log bytes per byte received
  } cases[] = {{"one-byte frames", tiny, 1.5}, {"noise", noise, 1.05}};
  for (const auto& c : cases) {
    LiveFramer framer([] { return std::string("12.12.2026 10:00:00.000 UTC"); });
    Bytes log;
    for (std::size_t at = 0; at < c.bytes.size(); at += 4096) {
      framer.receive(std::span(c.bytes).subspan(at, std::min<std::size_t>(4096, c.bytes.size() - at)), log);
    }
    EXPECT_LE(static_cast<double>(log.size()), c.most * static_cast<double>(c.bytes.size())) << c.name;
  }
}

TEST(LiveFramer, ReceiveStampText) {
  using namespace std::chrono;
  const system_clock::time_point t{milliseconds(1454589296123)};
  EXPECT_EQ(receiveStampText(t), "04.02.2016 12:34:56.123 UTC");
  // A stamp's instant before 1970 (a pass table shows any stamp's) keeps its milliseconds whole.
  EXPECT_EQ(receiveStampText(system_clock::time_point{milliseconds(-500)}), "31.12.1969 23:59:59.500 UTC");
}

std::size_t lineCount(const std::string& path) {
  const std::string text = test::readFile(path);
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

bool waitFor(const std::function<bool()>& done, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 20) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

TEST(LiveCommandLine, DecodesEveryFrameAcrossSegmentsAndAReconnect) {
  test::TempDir dir;
  test::KissServer server;
  const Sent sent = tncFrames(9);  // ten frames with the escaped one
  const std::string csv = dir.file("live.csv");
  const std::string log = dir.file("live.kss");
  const int pid = test::startProcess({VELMORA4_DECODE_EXE, "--kiss-tcp", "127.0.0.1:" + std::to_string(server.port()),
                                      "--log", log, "-o", csv},
                                     "", dir.file("err.txt"));
  ASSERT_TRUE(server.accept());
  const Bytes junk{0x11, 0x22};
  server.send(junk);
  server.send(join(sent.frames, 0, 3), 7, 2);  // frames split across many segments
  server.send(join(sent.frames, 3, 6));        // several frames in one segment
  ASSERT_TRUE(waitFor([&] { return lineCount(csv) == 7; }, 10000));
  server.dropClient();
  ASSERT_TRUE(server.accept());  // the decoder comes back
  server.send(join(sent.frames, 6, 10));
  ASSERT_TRUE(waitFor([&] { return lineCount(csv) == 11; }, 10000)) << test::readFile(dir.file("err.txt"));
  test::interruptProcess(pid);
  EXPECT_EQ(test::waitForExit(pid), 0);

  std::ostringstream want;
  writeCsv(want, catalogueCaptions(), sent.records, ".");
  EXPECT_EQ(test::readFile(csv), want.str());
  // The log decodes, as a file, to the same CSV.
  const std::string fromLog = dir.file("fromlog.csv");
  EXPECT_EQ(test::waitForExit(test::startProcess({VELMORA4_DECODE_EXE, "-q", "-o", fromLog, log}, "", "")), 0);
  EXPECT_EQ(test::readFile(fromLog), want.str());
  const std::string errors = test::readFile(dir.file("err.txt"));
  EXPECT_NE(errors.find("connected to 127.0.0.1:"), std::string::npos);
  EXPECT_NE(errors.find("lost (closed by the other end); retrying in 1 s"), std::string::npos);
}

// Where each frame ends in the log a live run makes of them (receive stamps are all as long).
std::vector<std::size_t> loggedFrameEnds(const std::vector<Bytes>& frames) {
  LiveFramer framer([] { return receiveStampText(std::chrono::system_clock::now()); });
  Bytes log;
  std::vector<std::size_t> ends;
  for (const Bytes& frame : frames) {
    framer.receive(frame, log);
    ends.push_back(log.size());
  }
  return ends;
}

#ifndef _WIN32
// All a FIFO gives until its writer closes it.
std::string readToEnd(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

// Started with standard output closed, the log must not take its place: the CSV meant for the
// terminal never reaches the log, and the run ends saying it cannot write its output.
TEST(LiveCommandLine, AClosedStandardOutputIsNoPlaceForTheLog) {
  const Sent sent = tncFrames(3);
  test::TempDir dir;
  test::KissServer server;
  const std::string log = dir.file("live.kss");
  const int pid = test::startProcess({"/bin/sh", "-c", "exec \"$0\" \"$@\" >&-", VELMORA4_DECODE_EXE, "--kiss-tcp",
                                      "127.0.0.1:" + std::to_string(server.port()), "--log", log},
                                     "", dir.file("err.txt"));
  ASSERT_TRUE(server.accept());
  server.send(join(sent.frames, 0, sent.frames.size()));
  const bool ended = waitFor([&] { return test::readFile(dir.file("err.txt")).find("cannot write") != std::string::npos; }, 10000);
  if (!ended) test::interruptProcess(pid);
  EXPECT_EQ(test::waitForExit(pid), 1);
  EXPECT_NE(test::readFile(dir.file("err.txt")).find("cannot write standard output"), std::string::npos)
      << test::readFile(dir.file("err.txt"));
  DecodingState state;
  const FileOutcome outcome = DecodeLogFile(state, log);
  EXPECT_EQ(outcome.noiseBytes, 0u);  // the log begins with its first frame, not with a CSV header
  EXPECT_EQ(outcome.counts.shortFrames + outcome.counts.framesCutOff, 0u);
}

// A log that cannot take the frames (a full device, or a file that reaches its size limit in
// the middle of frame 5, of a burst that brings frames 3 on) ends the run with exit status 1
// and says why and how many frames the log holds; the log holds whole frames only (those of
// the burst that landed too), and the output exactly those frames. The output goes through a
// FIFO, which no size limit reaches.
TEST(LiveCommandLine, ALogThatCannotBeWrittenEndsTheRunWithTheLogsFramesOutput) {
  const Sent sent = tncFrames(9);
  const std::vector<std::size_t> ends = loggedFrameEnds(sent.frames);
  for (const bool device : {true, false}) {
    test::TempDir dir;
    test::KissServer server;
    const std::string log = device ? std::string("/dev/full") : dir.file("live.kss");
    const std::string fifo = dir.file("out.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int pid = -1;
    {
      std::optional<test::FileSizeLimit> small;
      if (!device) small.emplace(ends[3] + (ends[4] - ends[3]) / 2);
      pid = test::startProcess({VELMORA4_DECODE_EXE, "--kiss-tcp", "127.0.0.1:" + std::to_string(server.port()),
                                "--log", log},
                               fifo, dir.file("err.txt"));
    }
    const int output = open(fifo.c_str(), O_RDONLY);
    ASSERT_GE(output, 0);
    ASSERT_TRUE(server.accept());
    std::size_t first = 0;
    const std::size_t logged = device ? 0 : 4;
    if (!device) {  // two frames the log takes, then the rest in one go
      first = 2;
      server.send(join(sent.frames, 0, first), 9, 1);
      ASSERT_TRUE(waitFor([&] { return std::filesystem::file_size(log) == ends[first - 1]; }, 10000));
    }
    server.send(join(sent.frames, first, sent.frames.size()));
    const bool told = waitFor([&] { return test::readFile(dir.file("err.txt")).find("cannot write") != std::string::npos; }, 10000);
    if (!told) test::interruptProcess(pid);
    EXPECT_EQ(test::waitForExit(pid), 1) << device;
    const std::string csv = readToEnd(output);
    close(output);

    const std::string reason = device ? "No space left on device" : "File too large";
    EXPECT_NE(test::readFile(dir.file("err.txt"))
                  .find("velmora4-decode: cannot write " + log + ": " + reason + " (" + std::to_string(logged) +
                        " frames logged)\n"),
              std::string::npos)
        << test::readFile(dir.file("err.txt"));
    if (!device) {
      DecodingState state;
      const FileOutcome outcome = DecodeLogFile(state, log);
      EXPECT_EQ(std::filesystem::file_size(log), ends[logged - 1]);
      EXPECT_EQ(outcome.counts.telemetryFrames, logged);
      EXPECT_EQ(outcome.counts.framesCutOff, 0u);
    }
    // The output is the log decoded as a file, byte for byte.
    const std::string copy = dir.file("copy.kss");
    test::writeFile(copy, device ? std::string() : test::readFile(log));
    const std::string fromLog = dir.file("fromlog.csv");
    EXPECT_EQ(test::waitForExit(test::startProcess({VELMORA4_DECODE_EXE, "-q", "-o", fromLog, copy}, "", "")), 0);
    EXPECT_EQ(csv, test::readFile(fromLog)) << device;
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), static_cast<long>(logged + 1)) << device;
  }
}

// An -o file that cannot take a line (a full device, or the file-size limit in the middle of
// the fourth record's line, over an earlier file or a new one) ends the run with exit status 1,
// saying how many records it holds; the file ends with the last of them, never in part of one.
// Standard output on a full device is told with the reason of its failed write, though the
// connect made after it has changed errno since.
TEST(LiveCommandLine, AnOutputThatCannotBeWrittenKeepsItsWholeLinesAndSaysHowMany) {
  const Sent sent = tncFrames(9);
  std::ostringstream csv;
  writeCsv(csv, catalogueCaptions(), sent.records, ".");
  const std::string want = csv.str();
  std::vector<std::size_t> lineEnds;  // the header's, then each record's
  for (std::size_t at = want.find('\n'); at != std::string::npos; at = want.find('\n', at + 1)) lineEnds.push_back(at + 1);
  const struct {
    const char* name;
    bool device;
    std::string earlier;  // the file's content before the run
    std::size_t kept;     // records the output keeps
    bool standardOutput = false;
  } cases[] = {
      {"full device", true, "", 0},
      {"standard output on a full device", true, "", 0, true},
      {"new file", false, "", 3},
      {"earlier file", false, std::string(2 * want.size(), 'e'), 3},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    test::KissServer server;
    const std::string output = c.device ? std::string("/dev/full") : dir.file("live.csv");
    if (!c.earlier.empty()) test::writeFile(output, c.earlier);
    int pid = -1;
    {
      std::optional<test::FileSizeLimit> small;
      if (!c.device) small.emplace(lineEnds[3] + (lineEnds[4] - lineEnds[3]) / 2);
      pid = test::startProcess({VELMORA4_DECODE_EXE, "--kiss-tcp", "127.0.0.1:" + std::to_string(server.port()),
                                "-o", c.standardOutput ? "-" : output},
                               c.standardOutput ? output : "", dir.file("err.txt"));
    }
    ASSERT_TRUE(server.accept()) << c.name;
    server.send(join(sent.frames, 0, sent.frames.size()));
    const bool told = waitFor([&] { return test::readFile(dir.file("err.txt")).find("cannot write") != std::string::npos; }, 10000);
    if (!told) test::interruptProcess(pid);
    EXPECT_EQ(test::waitForExit(pid), 1) << c.name;
    const std::string reason = c.device ? "No space left on device" : "File too large";
    EXPECT_EQ(test::readFile(dir.file("err.txt")),
              "velmora4-decode: connected to 127.0.0.1:" + std::to_string(server.port()) + "\n" +
                  "velmora4-decode: cannot write " + (c.standardOutput ? "standard output" : output) + ": " + reason + " (" + std::to_string(c.kept) +
                  (c.kept == 1 ? " record" : " records") + " written)\n")
        << c.name;
    if (!c.device) EXPECT_EQ(test::readFile(output), want.substr(0, lineEnds[c.kept])) << c.name;
  }
}

#endif  // Windows has no FIFOs, no /dev/full and no closed descriptor to start a program with

TEST(LiveCommandLine, UnreachableTncIsRetriedUntilInterrupted) {
  test::TempDir dir;
  int port = 0;
  {
    test::KissServer closed;  // a port nobody listens on once it is gone
    port = closed.port();
  }
  const int pid = test::startProcess({VELMORA4_DECODE_EXE, "--kiss-tcp", "127.0.0.1:" + std::to_string(port)},
                                     dir.file("out.csv"), dir.file("err.txt"));
  ASSERT_TRUE(waitFor([&] { return test::readFile(dir.file("err.txt")).find("retrying in 2 s") != std::string::npos; }, 6000));
  test::interruptProcess(pid);
  EXPECT_EQ(test::waitForExit(pid), 0);
  EXPECT_EQ(test::readFile(dir.file("err.txt")).find("velmora4-decode: cannot connect to 127.0.0.1:" + std::to_string(port) +
                                                      ": Connection refused; retrying in 1 s"),
            0u);
  EXPECT_EQ(lineCount(dir.file("out.csv")), 1u);  // the header, nothing else
}

TEST(TncEndpointText, PortsFrom1To65535AndBracketedIPv6) {
  const struct {
    const char* text;
    const char* parsed;  // endpoint text; null when refused
  } cases[] = {
      {"127.0.0.1:8001", "127.0.0.1:8001"}, {"[::1]:8001", "[::1]:8001"}, {"tnc.local:1", "tnc.local:1"},
      {"h:65535", "h:65535"},               {"127.0.0.1:70000", nullptr}, {"127.0.0.1:0", nullptr},
      {"127.0.0.1:abc", nullptr},           {"127.0.0.1:-1", nullptr},    {"[::1]", nullptr},
      {"::1:8001", nullptr},                {":8001", nullptr},           {"127.0.0.1", nullptr},
      {"127.0.0.1:", nullptr},              {"127.0.0.1:+80", nullptr},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto endpoint = parseTncEndpoint(c.text, error);
    if (c.parsed) {
      ASSERT_TRUE(endpoint) << c.text << ": " << error;
      EXPECT_EQ(endpoint->text(), c.parsed);
    } else {
      EXPECT_FALSE(endpoint) << c.text;
      EXPECT_NE(error.find(std::string("not '") + c.text + "'"), std::string::npos) << error;
    }
  }
}

TEST(TncLinkRetries, AnUnansweredConnectTimesOutAndCountsAsAFailedTry) {
  test::KissServer server;
  ASSERT_TRUE(server.stopAnswering());
  std::vector<TncLink::Event> events;
  TncLink link({"127.0.0.1", static_cast<std::uint16_t>(server.port())}, [](std::span<const std::uint8_t>) {},
               [&](const TncLink::Event& e) { events.push_back(e); }, std::chrono::milliseconds(300));
  for (int i = 0; i < 200 && events.size() < 2; ++i) link.step(std::chrono::milliseconds(50));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, TncLink::Event::Kind::Connecting);
  EXPECT_EQ(events[1].kind, TncLink::Event::Kind::ConnectFailed);
  EXPECT_EQ(events[1].reason, "Connection timed out");
  EXPECT_EQ(events[1].retrySeconds, 1);
}

#ifndef _WIN32
// A name is looked up on a thread of its own; when none can be had, the try fails and is
// retried, and the process goes on.
TEST(TncLinkRetries, ALookupWithoutAThreadIsAFailedTry) {
  if (!test::kCanLimitAddressSpace) GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here";
  const pid_t child = fork();
  if (child == 0) {
    std::vector<TncLink::Event> events;
    TncLink link({"localhost", 9}, [](std::span<const std::uint8_t>) {}, [&](const TncLink::Event& e) { events.push_back(e); },
                 std::chrono::milliseconds(300));
    const rlimit limit{test::addressSpaceInUse() + (std::size_t{2} << 20), RLIM_INFINITY};  // no 8 MB stack
    if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
    for (int i = 0; i < 100 && events.size() < 2; ++i) link.step(std::chrono::milliseconds(20));
    const bool told = events.size() == 2 && events[1].kind == TncLink::Event::Kind::ConnectFailed &&
                      events[1].reason == "no thread for the name lookup";
    std::_Exit(told ? 0 : 2);
  }
  ASSERT_GT(child, 0);
  EXPECT_EQ(test::waitForExit(child), 0);
}
#endif

TEST(RetryPauses, GrowFromOneSecondToThirtyAndStartAgainWhenConnected) {
  RetryPolicy policy;
  std::vector<int> pauses;
  for (int i = 0; i < 7; ++i) pauses.push_back(policy.nextPauseSeconds());
  EXPECT_EQ(pauses, (std::vector<int>{1, 2, 4, 8, 16, 30, 30}));
  policy.connected();
  EXPECT_EQ(policy.nextPauseSeconds(), 1);
}

// Ctrl+C ends the command line in every state of the link: here, inside an unanswered connect.
TEST(LiveCommandLine, AnInterruptEndsItWhileConnecting) {
  test::TempDir dir;
  test::KissServer server;
  ASSERT_TRUE(server.stopAnswering());
  const int fillers = test::connectsPendingTo(server.port());  // the server's own, left waiting
  const int pid = test::startProcess({VELMORA4_DECODE_EXE, "--kiss-tcp", "127.0.0.1:" + std::to_string(server.port())},
                                     dir.file("out.csv"), dir.file("err.txt"));
  ASSERT_TRUE(waitFor([&] { return test::connectsPendingTo(server.port()) > fillers; }, 10000));
  test::interruptProcess(pid);
  // Bounded far above any machine's need and far below the system's own connect timeout.
  const std::optional<int> status = test::exitWithin(pid, 20000);
  EXPECT_EQ(status, 0);
  if (!status) test::killProcess(pid);
  EXPECT_EQ(test::readFile(dir.file("err.txt")), "");
}

// An -o file is created or replaced at the first telemetry frame, never before; one naming
// the log, or standard output that is the log, is refused; unmendable addresses are exit status 2.
TEST(LiveCommandLine, TheOutputIsTouchedOnlyByTheFirstFrame) {
  test::TempDir dir;
  int port = 0;
  {
    test::KissServer closed;
    port = closed.port();
  }
  const std::string earlier(4919, 'e');
  test::writeFile(dir.file("earlier.kss"), earlier);
  const int pid = test::startProcess({VELMORA4_DECODE_EXE, "--kiss-tcp", "127.0.0.1:" + std::to_string(port), "-o",
                                      dir.file("earlier.kss")},
                                     "", dir.file("err.txt"));
  ASSERT_TRUE(waitFor([&] { return test::readFile(dir.file("err.txt")).find("retrying in 1 s") != std::string::npos; }, 10000));
  test::interruptProcess(pid);
  EXPECT_EQ(test::waitForExit(pid), 0);
  EXPECT_EQ(test::readFile(dir.file("earlier.kss")), earlier);

  const auto run = [&](const std::vector<std::string>& args) {
    std::vector<std::string> argv{VELMORA4_DECODE_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::waitForExit(test::startProcess(argv, "", dir.file("err.txt")));
  };
  const std::string where = "127.0.0.1:" + std::to_string(port);
  EXPECT_EQ(run({"--kiss-tcp", where, "--log", dir.file("same.kss"), "-o", dir.file("./same.kss")}), 1);
  EXPECT_EQ(test::readFile(dir.file("err.txt")), "velmora4-decode: would overwrite the log " + dir.file("same.kss") + "\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("same.kss")));
  if (test::kCanMakeSymlinks) {
    test::writeFile(dir.file("same.kss"), earlier);
    std::filesystem::create_symlink(dir.file("same.kss"), dir.file("link.csv"));
    EXPECT_EQ(run({"--kiss-tcp", where, "--log", dir.file("same.kss"), "-o", dir.file("link.csv")}), 1);
    EXPECT_EQ(test::readFile(dir.file("same.kss")), earlier);
    // A link to the log that does not exist yet names it all the same.
    std::filesystem::create_symlink(dir.file("new.kss"), dir.file("dangling.csv"));
    EXPECT_EQ(run({"--kiss-tcp", where, "--log", dir.file("new.kss"), "-o", dir.file("dangling.csv")}), 1);
    EXPECT_EQ(test::readFile(dir.file("err.txt")), "velmora4-decode: would overwrite the log " + dir.file("new.kss") + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("new.kss")));
  }
  // Standard output sent into the log, as `--log same.kss >> same.kss` does.
  const int intoLog = test::startProcess({VELMORA4_DECODE_EXE, "--kiss-tcp", where, "--log", dir.file("same.kss")},
                                         dir.file("same.kss"), dir.file("err.txt"));
  const std::optional<int> intoLogStatus = test::exitWithin(intoLog, 10000);
  if (!intoLogStatus) test::killProcess(intoLog);
  EXPECT_EQ(intoLogStatus, 1);
  EXPECT_EQ(test::readFile(dir.file("same.kss")), "");
  EXPECT_EQ(test::readFile(dir.file("err.txt")), "velmora4-decode: would overwrite the log " + dir.file("same.kss") + "\n");
  for (const char* bad : {"127.0.0.1:70000", "127.0.0.1:abc", "[::1]"}) {
    EXPECT_EQ(run({"--kiss-tcp", bad}), 2) << bad;
    EXPECT_NE(test::readFile(dir.file("err.txt")).find("--kiss-tcp needs HOST:PORT"), std::string::npos) << bad;
  }
}

// A TNC that never ends its frame: the frame is cut at 64 KiB, its rest is neither logged nor
// kept, and the next frame decodes.
TEST(LiveFramer, CutsAFrameLongerThan64KiB) {
  const Sent sent = tncFrames(1);
  LiveFramer framer([] { return std::string("12.12.2026 10:00:00.000 UTC"); });
  Bytes endless{kFend};
  endless.resize(1 + 3 * kLongestLiveFrame, 0x41);
  Bytes log;
  std::size_t cut = 0;
  for (std::size_t at = 0; at < endless.size(); at += 1000) {
    cut += framer.receive(std::span(endless).subspan(at, std::min<std::size_t>(1000, endless.size() - at)), log);
  }
  cut += framer.receive(sent.frames[0], log);
  EXPECT_EQ(cut, 1u);
  EXPECT_LT(log.size(), kLongestLiveFrame + 2 * 64 + sent.frames[0].size());
  DecodingState state;
  const FileOutcome outcome = decodeLogBytes(state, log);
  ASSERT_EQ(state.recordCount, 1);
  EXPECT_EQ(state.record(1).values, sent.records[0].values);
  EXPECT_EQ(outcome.counts.oversizedFrames, 1u);
}

TEST(LiveCommandLine, AFrameWithoutEndIsCutAndTold) {
  test::TempDir dir;
  test::KissServer server;
  const Sent sent = tncFrames(1);
  const int pid = test::startProcess({VELMORA4_DECODE_EXE, "--kiss-tcp", "127.0.0.1:" + std::to_string(server.port()),
                                      "--log", dir.file("log.kss"), "-o", dir.file("out.csv")},
                                     "", dir.file("err.txt"));
  ASSERT_TRUE(server.accept());
  Bytes endless{kFend};
  endless.resize(4 * kLongestLiveFrame, 0x41);
  server.send(endless, 65536);
  server.send(sent.frames[0]);
  ASSERT_TRUE(waitFor([&] { return lineCount(dir.file("out.csv")) == 2; }, 10000)) << test::readFile(dir.file("err.txt"));
  test::interruptProcess(pid);
  EXPECT_EQ(test::waitForExit(pid), 0);
  EXPECT_LT(std::filesystem::file_size(dir.file("log.kss")), kLongestLiveFrame + 200 + sent.frames[0].size());
  const std::string errors = test::readFile(dir.file("err.txt"));
  EXPECT_NE(errors.find("velmora4-decode: 1 frame over 512 bytes, 1 frame cut at 65536 bytes\n"), std::string::npos) << errors;
}

}  // namespace
}  // namespace velmora4
