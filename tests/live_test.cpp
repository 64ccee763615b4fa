// Live decoding: the framer's log decodes to the live run's records, and the command line
// against a KISS server on loopback decodes every frame sent, in order, across a reconnect.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "csv_writer.h"
#include "kiss_decoder.h"
#include "kiss_server.h"
#include "live_framer.h"
#include "sample_log.h"
#include "test_support.h"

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

TEST(LiveFramer, ReceiveStampText) {
  using namespace std::chrono;
  const system_clock::time_point t{milliseconds(1454589296123)};
  EXPECT_EQ(receiveStampText(t), "04.02.2016 12:34:56.123 UTC");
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
  kill(pid, SIGINT);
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
  kill(pid, SIGINT);
  EXPECT_EQ(test::waitForExit(pid), 0);
  EXPECT_EQ(test::readFile(dir.file("err.txt")).find("velmora4-decode: cannot connect to 127.0.0.1:" + std::to_string(port) +
                                                      ": Connection refused; retrying in 1 s"),
            0u);
  EXPECT_EQ(lineCount(dir.file("out.csv")), 1u);  // the header, nothing else
}

}  // namespace
}  // namespace velmora4
