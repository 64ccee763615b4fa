// SPDX-License-Identifier: GPL-3.0-or-later
// The live pipeline on its own: each received frame is stamped and logged before it is
// decoded, and a log that cannot be written keeps whole frames only, says how many, and is
// written no more.
#include <gtest/gtest.h>

#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#endif
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <memory>
#include <optional>

#include "decoder/kiss_decoder.h"
#include "decoder/live_framer.h"
#include "io/log_file.h"
#include "run/live_recorder.h"
#include "tests/test_support.h"
#include "tools/sample_log.h"

namespace velmora4 {
namespace {

using test::Bytes;
using std::chrono::system_clock;

constexpr std::size_t kFrames = 12;

// Receive times a second apart from a fixed moment, the same for every clock made.
LiveRecorder::Clock tickingClock() {
  auto next = std::make_shared<system_clock::time_point>(std::chrono::milliseconds(1'796'000'000'000));
  return [next] { return std::exchange(*next, *next + std::chrono::seconds(1)); };
}

// What a TNC sends, and what a recorder stamping with tickingClock() logs of it.
struct Session {
  Bytes sent;
  std::vector<TelemetryRecord> records;
  Bytes log;
  std::vector<std::size_t> frameEnds;  // where frames 1, 2, ... end in the log
  [[nodiscard]] Bytes logOf(std::uint64_t frames) const {
    return Bytes(log.begin(), log.begin() + static_cast<long>(frames == 0 ? 0 : frameEnds[frames - 1]));
  }
};

Session session() {
  Session s;
  const auto generated = sample::generate({.seed = 41, .telemetryFrames = kFrames, .stampEvery = 0});
  s.sent = generated.bytes;
  s.records = generated.expected;
  LiveFramer framer([clock = tickingClock()] { return receiveStampText(clock()); });
  for (std::size_t at = 0; at < s.sent.size();) {
    const auto end = std::find(s.sent.begin() + static_cast<long>(at) + 1, s.sent.end(), kFend) - s.sent.begin();
    framer.receive(std::span(s.sent).subspan(at, static_cast<std::size_t>(end) + 1 - at), s.log);
    s.frameEnds.push_back(s.log.size());
    at = static_cast<std::size_t>(end) + 1;
  }
  return s;
}

void feed(LiveRecorder& recorder, std::span<const std::uint8_t> bytes, std::size_t piece) {
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    recorder.receive(bytes.subspan(at, std::min(piece, bytes.size() - at)));
  }
}

Bytes fileBytes(const std::string& path) {
  const std::string text = test::readFile(path);
  return Bytes(text.begin(), text.end());
}

std::vector<std::array<double, kFieldCount>> valuesOf(const std::vector<TelemetryRecord>& records) {
  std::vector<std::array<double, kFieldCount>> values;
  for (const TelemetryRecord& r : records) values.push_back(r.values);
  return values;
}

TEST(LiveRecorder, LogsEachFrameStampedThenDecodesItAsTheLogWouldDecode) {
  const Session s = session();
  const Bytes earlier = test::concat({s.logOf(2), test::bytes({0x41, 0x42})});  // an earlier run's log
  struct Case {
    const char* name;
    bool log;
    bool earlierLog;
  };
  for (const Case& c : {Case{"appended to an earlier log", true, true}, Case{"a new log", true, false},
                        Case{"no log", false, false}}) {
    test::TempDir dir;
    const std::string path = dir.file("live.kss");
    if (c.earlierLog) test::writeFile(path, earlier);
    DecodingState state;
    TableSink sink(state);
    std::optional<LogFile> log;
    if (c.log) log.emplace(path);
    LiveRecorder recorder(state, sink, std::move(log), LiveRecorder::AfterLogFailure::StopDecoding, tickingClock());
    feed(recorder, s.sent, 7);
    recorder.finish();

    EXPECT_FALSE(recorder.logFailed()) << c.name << ": " << recorder.logFailure();
    EXPECT_EQ(recorder.framesReceived(), kFrames) << c.name;
    EXPECT_EQ(recorder.framesLogged(), c.log ? kFrames : 0u) << c.name;
    EXPECT_EQ(recorder.outcome().counts.telemetryFrames, kFrames) << c.name;
    if (c.log) EXPECT_EQ(fileBytes(path), c.earlierLog ? test::concat({earlier, s.log}) : s.log) << c.name;
    DecodingState fromLog;
    decodeLogBytes(fromLog, s.log);
    const auto live = test::recordsOf(state, state.recordCount);
    ASSERT_EQ(state.recordCount, static_cast<int>(kFrames)) << c.name;
    EXPECT_EQ(valuesOf(live), valuesOf(s.records)) << c.name;
    for (int n = 1; n <= state.recordCount; ++n) EXPECT_EQ(live[static_cast<std::size_t>(n - 1)].stamp, fromLog.record(n).stamp) << n;
  }
}

// The log cannot take the frames (a full device, or a file at its size limit in the middle of
// frame 5): it is cut back to its last whole frame, the message says why and how many frames
// it holds, and with StopDecoding the run holds exactly those frames, also when one write of
// many frames lands only in part.
TEST(LiveRecorder, AFailedWriteLeavesWholeFramesInTheLogAndStopsTheRun) {
  if (!test::kCanMakeWritesFail) GTEST_SKIP() << "no file-size limit or full device here to make a write fail";
  const Session s = session();
  const std::uint64_t limit = s.frameEnds[3] + (s.frameEnds[4] - s.frameEnds[3]) / 2;
  struct Case {
    const char* name;
    bool device;
    std::size_t piece;
    std::uint64_t framesLogged;
  };
  const Case cases[] = {
      {"full device", true, 9, 0},
      {"size limit, byte by byte", false, 1, 4},
      {"size limit, 9-byte segments", false, 9, 4},
      {"size limit, 300-byte bursts", false, 300, 4},
      {"size limit, all at once", false, s.sent.size(), 4},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    const std::string path = c.device ? std::string("/dev/full") : dir.file("live.kss");
    DecodingState state;
    TableSink sink(state);
    std::optional<LiveRecorder> recorder;
    {
      std::optional<test::FileSizeLimit> small;
      if (!c.device) small.emplace(limit);
      recorder.emplace(state, sink, LogFile(path), LiveRecorder::AfterLogFailure::StopDecoding, tickingClock());
      feed(*recorder, s.sent, c.piece);
    }
    const std::string reason = c.device ? "No space left on device" : "File too large";
    EXPECT_EQ(recorder->logFailure(), "cannot write " + path + ": " + reason + " (" + std::to_string(c.framesLogged) +
                                          " frames logged)")
        << c.name;
    EXPECT_EQ(recorder->framesLogged(), c.framesLogged) << c.name;
    EXPECT_FALSE(recorder->decoding()) << c.name;
    if (!c.device) {
      const Bytes logged = fileBytes(path);
      EXPECT_EQ(logged, s.logOf(c.framesLogged)) << c.name;
      DecodingState fromLog;
      const FileOutcome outcome = decodeLogBytes(fromLog, logged);
      EXPECT_EQ(outcome.counts.telemetryFrames, c.framesLogged) << c.name;
      EXPECT_EQ(outcome.counts.framesCutOff, 0u) << c.name;
    }
    // The frames of the write that failed are decoded as far as they were logged whole.
    ASSERT_EQ(state.recordCount, static_cast<int>(c.framesLogged)) << c.name;
    EXPECT_EQ(valuesOf(test::recordsOf(state, state.recordCount)),
              valuesOf({s.records.begin(), s.records.begin() + static_cast<long>(c.framesLogged)}))
        << c.name;
  }
}

// The window's choice: the run goes on without its log, which stays as it was cut even when
// the disk would take more again.
TEST(LiveRecorder, KeepDecodingGoesOnUnloggedAfterAFailedWrite) {
  if (!test::kCanMakeWritesFail) GTEST_SKIP() << "no file-size limit here to make a write fail";
  const Session s = session();
  test::TempDir dir;
  const std::string path = dir.file("live.kss");
  DecodingState state;
  TableSink sink(state);
  std::optional<LiveRecorder> recorder;
  const std::size_t half = s.sent.size() / 2;
  {
    test::FileSizeLimit small(s.frameEnds[1] + 60);  // in the middle of frame 3
    recorder.emplace(state, sink, LogFile(path), LiveRecorder::AfterLogFailure::KeepDecoding, tickingClock());
    feed(*recorder, std::span(s.sent).first(half), 9);
  }
  ASSERT_TRUE(recorder->logFailed());
  feed(*recorder, std::span(s.sent).subspan(half), 9);
  recorder->finish();

  EXPECT_TRUE(recorder->decoding());
  EXPECT_EQ(recorder->logFailure(), "cannot write " + path + ": File too large (2 frames logged)");
  EXPECT_EQ(recorder->framesLogged(), 2u);
  EXPECT_EQ(recorder->framesReceived(), kFrames);
  EXPECT_EQ(fileBytes(path), s.logOf(2));
  ASSERT_EQ(state.recordCount, static_cast<int>(kFrames));
  EXPECT_EQ(valuesOf(test::recordsOf(state, state.recordCount)), valuesOf(s.records));
}

// A run that ends, or a connection that drops, inside a frame leaves no part of it in the log:
// the log decodes without damage, and the next connection's frames follow the whole ones.
TEST(LiveRecorder, AFrameCutOffByTheEndOrALostConnectionLeavesTheLog) {
  const Session s = session();
  const auto sentUpTo = [&](std::size_t frames) {  // the bytes of the first `frames` frames as sent
    std::size_t at = 0;
    for (std::size_t n = 0; n < frames; ++n) {
      at = static_cast<std::size_t>(std::find(s.sent.begin() + static_cast<long>(at) + 1, s.sent.end(), kFend) -
                                    s.sent.begin()) + 1;
    }
    return at;
  };
  const std::size_t fourFrames = sentUpTo(4);
  // A frame's start is held back until it tells whether the frame is telemetry; after that
  // (here: all of frame 5 but its closing FEND) the frame is logged as it comes.
  for (const std::size_t cutAt : {std::size_t{20}, sentUpTo(5) - fourFrames - 1}) {
    for (const bool reconnects : {false, true}) {
      const std::span<const std::uint8_t> partOf5 = std::span(s.sent).subspan(fourFrames, cutAt);
      test::TempDir dir;
      const std::string path = dir.file("live.kss");
      DecodingState state;
      TableSink sink(state);
      LiveRecorder recorder(state, sink, LogFile(path), LiveRecorder::AfterLogFailure::StopDecoding, tickingClock());
      feed(recorder, std::span(s.sent).first(fourFrames), 9);
      feed(recorder, partOf5, 9);
      if (cutAt == 20) {
        ASSERT_EQ(test::readFile(path).size(), s.logOf(4).size()) << "the frame's start is held back";
      } else {
        ASSERT_GT(test::readFile(path).size(), s.logOf(4).size()) << "the cut frame was logged as it came";
      }
      if (reconnects) {
        recorder.connectionLost();
        feed(recorder, std::span(s.sent).subspan(sentUpTo(5)), 9);  // frame 6 on
      }
      recorder.finish();
      const Bytes logged = fileBytes(path);
      DecodingState fromLog;
      const FileOutcome outcome = decodeLogBytes(fromLog, logged);
      EXPECT_EQ(outcome.counts.framesCutOff + outcome.counts.shortFrames, 0u) << reconnects;
      EXPECT_EQ(recorder.framesLogged(), reconnects ? kFrames - 1 : 4u) << reconnects;
      EXPECT_EQ(outcome.counts.telemetryFrames, recorder.framesLogged()) << reconnects;
      if (!reconnects) EXPECT_EQ(logged, s.logOf(4));
    }
  }
}

// A log that cannot be opened says why, and a FIFO nobody reads is refused, not waited for.
TEST(LogFile, OpeningSaysWhyNot) {
  test::TempDir dir;
  struct Case {
    std::string path;
    std::string reason;
  };
  std::vector<Case> cases = {
      {dir.path().string(), "Is a directory"},
      {dir.file("missing/live.kss"), test::missingFolderText()},
  };
  if (test::kHaveFifos) {
    ASSERT_TRUE(test::makeFifo(dir.file("fifo")));
    cases.push_back({dir.file("fifo"), "No such device or address"});
  }
  for (const auto& c : cases) {
    const LogFile log(c.path);
    EXPECT_FALSE(log.isOpen()) << c.path;
    EXPECT_EQ(log.error(), c.reason) << c.path;
  }
}

#ifndef _WIN32  // FIFOs and the signal of a closed pipe are POSIX things
// A FIFO whose reader goes away is a failed write that says why, not the end of the program.
TEST(LogFile, AReaderThatGoesAwayIsABrokenPipe) {
  test::TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  const int reader = open(dir.file("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  LogFile log(dir.file("fifo"));
  ASSERT_TRUE(log.isOpen()) << log.error();
  const Bytes frame = test::bytes({0xC0, 0x41, 0xC0});
  EXPECT_EQ(log.write(frame).error, "");
  close(reader);
  EXPECT_EQ(log.write(frame).error, "Broken pipe");  // a SIGPIPE would have ended this test here
  sigset_t pending;
  ASSERT_EQ(sigpending(&pending), 0);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);  // and none is left waiting to end it later
}

#endif

}  // namespace
}  // namespace velmora4
