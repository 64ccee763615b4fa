// SPDX-License-Identifier: GPL-3.0-or-later
// The replay without sockets: the schedule's frames are the logs' own bytes and decode to the
// logs' records, their due times follow the stamps, and a client that falls behind loses whole
// frames only, while one that keeps up loses none.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "decoder/kiss_decoder.h"
#include "decoder/stamp_time.h"
#include "io/input_file.h"
#include "run/kiss_replay.h"
#include "run/replay_schedule.h"
#include "tests/test_support.h"
#include "tools/sample_log.h"

namespace velmora4 {
namespace {

using test::Bytes;

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }
Bytes stampAt(std::int64_t seconds) {
  return test::kissFrame(sample::stampFrame(stampTextOf(sample::kPassEpochMs + seconds * 1000)));
}
Bytes telemetry(std::uint8_t fill) { return test::kissFrame(test::telemetryFrameOfLength(111, fill)); }

// Everything the schedule would send, frame after frame.
Bytes sentBytes(const ReplaySchedule& schedule) {
  Bytes out;
  for (const ReplayFrame& f : schedule.frames()) {
    const auto bytes = schedule.frameBytes(f);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

TEST(ReplaySchedule, FramesAreTheLogsBytesBetweenFendsAndNothingElse) {
  const Bytes a = telemetry(0x11);
  // A broken escape; shares its closing FEND with the next frame.
  const Bytes b = test::concat({{kFend}, test::telemetryFrameOfLength(111, 0x22), {kFesc, 0x41}});
  const Bytes c = test::kissFrame(test::telemetryFrameOfLength(111, kFend));  // every field byte escaped
  // Noise first; FEND FEND between a and b; a frame cut off at the end.
  const Bytes log = test::concat({text("noise"), a, {kFend}, b, c, {kFend, 0x01, 0x02}});
  ReplaySchedule schedule(0);
  schedule.addLog(log);
  ASSERT_EQ(schedule.frames().size(), 3u);
  const Bytes bClosed = test::concat({b, {kFend}});
  for (const auto& [k, want] : {std::pair{0, &a}, std::pair{1, &bClosed}, std::pair{2, &c}}) {
    const auto got = schedule.frameBytes(schedule.frames()[static_cast<std::size_t>(k)]);
    EXPECT_EQ(Bytes(got.begin(), got.end()), *want) << k;
  }
}

// Logs of every shape, sent one after the other as one stream, decode to the records the logs
// give as files: a log's first frames take no stamp from the log before it.
TEST(ReplaySchedule, WhatIsSentDecodesToTheLogsRecords) {
  const std::vector<Bytes> logs = {
      sample::generate({.seed = 1, .telemetryFrames = 12, .stampEvery = 3}).bytes,
      test::concat({telemetry(0x33), stampAt(5), telemetry(0x44), {kFend, 0x09, 'x', kFend}, telemetry(0x45)}),
      sample::generate({.seed = 3, .telemetryFrames = 9, .stampEvery = 2, .sharedFends = true}).bytes,
      test::concat({text("junk"), telemetry(0x55), {kFend, 0x00, 0x01}}),  // ends inside a frame
      sample::generate({.seed = 4, .telemetryFrames = 5, .stampEvery = 0}).bytes,
  };
  for (const bool loop : {false, true}) {
    ReplaySchedule schedule(1);
    std::vector<TelemetryRecord> want;
    for (const Bytes& log : logs) {
      schedule.addLog(log);
      const test::DecodedBytes d = test::decodeAll(log);
      want.insert(want.end(), d.records.begin(), d.records.end());
    }
    if (loop) schedule.prepareLoop();
    Bytes sent = sentBytes(schedule);
    if (loop) {  // a second time round
      const Bytes again = sent;
      sent.insert(sent.end(), again.begin(), again.end());
      const std::vector<TelemetryRecord> once = want;
      want.insert(want.end(), once.begin(), once.end());
    }
    const test::DecodedBytes got = test::decodeAll(sent);
    ASSERT_EQ(got.records.size(), want.size()) << loop;
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(got.records[i].stamp, want[i].stamp) << loop << " record " << i;
      EXPECT_EQ(got.records[i].values, want[i].values) << loop << " record " << i;
    }
    EXPECT_EQ(got.counts.framesCutOff, 0u);
    EXPECT_EQ(got.counts.brokenEscapes, 0u);
  }
}

// Each frame is due when its stamp says, relative to the first, divided by the speed; frames
// under no usable stamp go with the one before; time that runs backwards goes at once and
// paces from there.
TEST(ReplaySchedule, DueTimesFollowTheStampsAtTheSpeed) {
  const Bytes first = test::concat({
      stampAt(100), telemetry(1), telemetry(2),        // 0 s
      stampAt(102), telemetry(3),                      // 2 s
      test::kissFrame(sample::stampFrame("not a time UTC")), telemetry(4),  // with the one before
      stampAt(101), telemetry(5),                      // backwards: at once, paced from here
      stampAt(104), telemetry(6),                      // 3 s after 101
  });
  const Bytes second = test::concat({telemetry(7), stampAt(110), telemetry(8)});  // no stamp yet; 110 is 6 s after 104
  const std::vector<double> seconds = {0, 0, 0, 2, 2, 2, 2, 2, 2, 5, 5, /* stamp cleared */ 5, 5, 11, 11};
  for (const double speed : {1.0, 10.0, 0.5, 0.0}) {
    ReplaySchedule schedule(speed);
    schedule.addLog(first);
    schedule.addLog(second);
    ASSERT_EQ(schedule.frames().size(), seconds.size());
    for (std::size_t i = 0; i < seconds.size(); ++i) {
      const double want = speed == 0 ? 0 : seconds[i] / speed * 1e6;
      EXPECT_EQ(schedule.frames()[i].dueUs, static_cast<std::int64_t>(want)) << "speed " << speed << " frame " << i;
    }
  }
}

// A silence longer than the pass gap is cut to it, wherever the stamps lie in years 0000 to
// 9999 and whatever the speed; time that runs backwards goes at once; no due time passes
// kLatestDueUs, however many silences add up.
TEST(ReplaySchedule, SilencesAreCutToThePassGapAndFarStampsOverflowNothing) {
  const auto stamp = [](std::string_view text) { return test::kissFrame(sample::stampFrame(text)); };
  const std::int64_t cut = kLongestSilenceMs * 1000;  // at speed 1, in microseconds
  const struct {
    const char* name;
    double speed;
    Bytes log;
    std::vector<std::int64_t> due;  // of the telemetry frames, in microseconds
  } cases[] = {
      {"2016, 2099, 2016 again",
       1,
       test::concat({stampAt(0), telemetry(1), stamp("04.02.2099 12:00:00.000 UTC"), telemetry(2), stampAt(1),
                     telemetry(3)}),
       {0, cut, cut}},
      {"years 0000 to 9999 at 0.001",
       0.001,
       test::concat({stamp("01.01.0000 00:00:00.000 UTC"), telemetry(1), stamp("31.12.9999 23:59:59.999 UTC"),
                     telemetry(2), stamp("01.01.0000 00:00:00.000 UTC"), telemetry(3)}),
       {0, cut * 1000, cut * 1000}},
      {"just under and over the pass gap at 10",
       10,
       test::concat({stampAt(0), telemetry(1), stampAt(299), telemetry(2), stampAt(299 + 301), telemetry(3),
                     stampAt(299 + 301 + 2), telemetry(4)}),
       {0, 29'900'000, 59'900'000, 60'100'000}},
  };
  for (const auto& c : cases) {
    ReplaySchedule schedule(c.speed);
    EXPECT_EQ(schedule.addLog(c.log), "") << c.name;
    std::vector<std::int64_t> due;
    for (const ReplayFrame& f : schedule.frames()) {
      if (f.size > 100) due.push_back(f.dueUs);
    }
    EXPECT_EQ(due, c.due) << c.name;
  }

  // Silences of just the pass gap, 3.5 days each at 0.001, for longer than kLatestDueUs.
  Bytes steps;
  const std::int64_t silences = kLatestDueUs / (cut * 1000) + 100;
  for (std::int64_t i = 0; i <= silences; ++i) {
    sample::appendFrame(steps, sample::stampFrame(stampTextOf(i * kLongestSilenceMs)));
  }
  ReplaySchedule schedule(0.001);
  EXPECT_EQ(schedule.addLog(steps), "");
  ASSERT_EQ(schedule.frames().size(), static_cast<std::size_t>(silences + 1));
  EXPECT_EQ(schedule.frames()[100].dueUs, 100 * cut * 1000);
  EXPECT_EQ(schedule.frames().back().dueUs, kLatestDueUs);
  KissReplay replay(schedule, true);
  replay.join(1);
  replay.advance(std::chrono::microseconds(kLatestDueUs));
  // The loop's second pass has begun, its first frame out at kLatestDueUs.
  EXPECT_EQ(replay.nextDue(), std::chrono::microseconds(kLatestDueUs + schedule.frames()[1].dueUs));
}

// A run is bounded in bytes and in frames: a log that would take it past either is refused
// whole, in memory or read from a file, and the run goes on as it was.
TEST(ReplaySchedule, ALogPastTheBoundsIsRefusedWholeAndTheRunGoesOnAsItWas) {
  const Bytes first = sample::generate({.seed = 1, .telemetryFrames = 30, .stampEvery = 1}).bytes;  // 60 frames
  const Bytes second = sample::generate({.seed = 2, .telemetryFrames = 50, .stampEvery = 1}).bytes;
  const std::uint64_t mib = std::uint64_t{1} << 20;
  const struct {
    const char* name;
    ReplayBounds bounds;
    std::uint64_t padding;  // bytes of noise before the second log's frames
    std::string told;       // "" when it fits
  } cases[] = {
      {"fits", {mib, 200}, mib - first.size() - second.size(), ""},
      {"a byte too many", {mib, 200}, mib - first.size() - second.size() + 1, "the logs go past 1 MiB, the most a replay holds"},
      {"a frame too many", {mib, 159}, 0, "the logs go past 159 frames, the most a replay holds"},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    Bytes padded(c.padding, 0x55);
    padded.insert(padded.end(), second.begin(), second.end());
    test::writeFile(dir.file("second.kss"), padded);
    for (const bool fromFile : {false, true}) {
      ReplaySchedule schedule(1, c.bounds);
      ASSERT_EQ(schedule.addLog(first), "");
      const Bytes before = sentBytes(schedule);
      InputFile input(dir.file("second.kss"));
      const std::string told = fromFile ? schedule.readLog(input, [] { return true; }) : schedule.addLog(padded);
      EXPECT_EQ(told, c.told) << c.name << fromFile;
      if (c.told.empty()) continue;
      EXPECT_EQ(sentBytes(schedule), before) << c.name << fromFile;
      // The next log is taken as if the refused one had never come.
      ASSERT_EQ(schedule.addLog(first), "") << c.name << fromFile;
      ReplaySchedule without(1, c.bounds);
      ASSERT_EQ(without.addLog(first), "");
      ASSERT_EQ(without.addLog(first), "");
      EXPECT_EQ(sentBytes(schedule), sentBytes(without)) << c.name << fromFile;
      ASSERT_EQ(schedule.frames().size(), without.frames().size()) << c.name << fromFile;
      for (std::size_t i = 0; i < without.frames().size(); ++i) {
        EXPECT_EQ(schedule.frames()[i].dueUs, without.frames()[i].dueUs) << c.name << fromFile << " frame " << i;
      }
    }
  }
}

// Reading asks whether to go on after each block it reads and each it indexes, so that an
// interrupt ends it at once; stopped at any of these, it leaves the run as it was.
TEST(ReplaySchedule, ReadingStopsWhenToldAndLeavesTheRunAsItWas) {
  const Bytes first = sample::generate({.seed = 1, .telemetryFrames = 30, .stampEvery = 1}).bytes;
  const Bytes log = sample::generate({.seed = 3, .telemetryFrames = 25000, .stampEvery = 1}).bytes;  // some 3.6 MB
  test::TempDir dir;
  test::writeFile(dir.file("log.kss"), log);
  int asked = 0;
  {
    ReplaySchedule schedule(1);
    InputFile input(dir.file("log.kss"));
    ASSERT_EQ(schedule.readLog(input, [&] { return ++asked, true; }), "");
  }
  EXPECT_GE(asked, 2 * static_cast<int>(log.size() >> 20));  // reading and indexing alike
  for (int stopAt = 1; stopAt <= asked; ++stopAt) {
    ReplaySchedule schedule(1);
    ASSERT_EQ(schedule.addLog(first), "");
    const Bytes before = sentBytes(schedule);
    InputFile input(dir.file("log.kss"));
    int calls = 0;
    EXPECT_EQ(schedule.readLog(input, [&] { return ++calls < stopAt; }), "interrupted") << stopAt;
    EXPECT_EQ(calls, stopAt);
    EXPECT_EQ(sentBytes(schedule), before) << stopAt;
  }
}

// Frames as a client gets them when it takes `bytes` of what next() offers at a time.
Bytes take(KissReplay& replay, KissReplay::ClientId id, std::size_t most = SIZE_MAX) {
  Bytes got;
  while (got.size() < most) {
    const auto bytes = replay.next(id);
    if (bytes.empty()) break;
    const std::size_t n = std::min(bytes.size(), most - got.size());
    got.insert(got.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    replay.sent(id, n);
  }
  return got;
}

// The own bytes of each frame, split at the FENDs.
std::vector<Bytes> framesIn(const Bytes& bytes) {
  std::vector<Bytes> frames;
  Bytes current;
  for (const std::uint8_t b : bytes) {
    if (b != kFend) {
      current.push_back(b);
    } else if (!current.empty()) {
      frames.push_back(current);
      current.clear();
    }
  }
  return frames;
}

TEST(KissReplay, APacedClientThatFallsBehindLosesItsOldestWholeFramesAndNoOtherDoes) {
  // Four frames at once, then one a second for 40 seconds.
  Bytes log = test::concat({stampAt(0), telemetry(1), telemetry(2), telemetry(3), telemetry(4)});
  for (int i = 1; i <= 40; ++i) log = test::concat({log, stampAt(i), telemetry(static_cast<std::uint8_t>(i + 4))});
  ReplaySchedule schedule(1);
  schedule.addLog(log);
  const std::size_t frames = schedule.frames().size();
  const std::size_t size = telemetry(1).size();
  KissReplay replay(schedule, false, 5 * size);
  replay.join(1);  // falls behind
  replay.join(2);  // keeps up
  replay.advance(std::chrono::microseconds(0));
  Bytes slow = take(replay, 1, stampAt(0).size() + size / 2);  // a frame and a half, then nothing
  Bytes all;
  Bytes late;
  for (int second = 0; second <= 40; ++second) {
    replay.advance(std::chrono::seconds(second));
    all = test::concat({all, take(replay, 2)});
    if (second > 20) late = test::concat({late, take(replay, 3)});
    EXPECT_LE(replay.next(1).size(), 6 * size) << second;  // never much more than the bound behind
    if (second == 20) replay.join(3);  // late: hears only what comes from then on
  }
  EXPECT_TRUE(replay.released());
  slow = test::concat({slow, take(replay, 1)});

  EXPECT_EQ(framesIn(all), framesIn(log));
  EXPECT_EQ(replay.figures(2).framesDropped, 0u);
  EXPECT_EQ(framesIn(late).size(), 40u);  // seconds 21 to 40, a stamp and a frame each
  const ReplayClientFigures behind = replay.figures(1);
  const std::vector<Bytes> got = framesIn(slow);
  EXPECT_GT(behind.framesDropped, 0u);
  EXPECT_EQ(behind.framesSent, got.size());
  EXPECT_EQ(behind.framesSent + behind.framesDropped, frames);
  EXPECT_EQ(behind.framesUnsent, 0u);
  // The frame begun is finished, the newest follow; each whole, as the log holds it.
  const std::vector<Bytes> logFrames = framesIn(log);
  ASSERT_GT(got.size(), 2u);
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 2, logFrames.begin()));
  EXPECT_TRUE(std::equal(got.begin() + 2, got.end(), logFrames.end() - static_cast<std::ptrdiff_t>(got.size() - 2)));
}

TEST(KissReplay, UnpacedEachClientGetsTheRunFromItsStartOnceOrAgainAndAgain) {
  const Bytes log = sample::generate({.seed = 7, .telemetryFrames = 30, .stampEvery = 4, .sharedFends = true}).bytes;
  for (const bool loop : {false, true}) {
    ReplaySchedule schedule(0);
    schedule.addLog(log);
    if (loop) schedule.prepareLoop();
    const Bytes once = sentBytes(schedule);
    KissReplay replay(schedule, loop);
    replay.join(1);
    const Bytes first = take(replay, 1, 3 * once.size() / 2);  // ends inside the run
    replay.join(2);
    const Bytes second = take(replay, 2, 3 * once.size());
    EXPECT_FALSE(replay.nextDue());
    if (!loop) {
      EXPECT_EQ(first, once);
      EXPECT_EQ(second, once);
      EXPECT_FALSE(replay.anyQueued());
      continue;
    }
    EXPECT_EQ(second, test::concat({once, once, once}));
    EXPECT_EQ(first, Bytes(second.begin(), second.begin() + static_cast<std::ptrdiff_t>(first.size())));
    EXPECT_TRUE(replay.anyQueued());
  }
}

}  // namespace
}  // namespace velmora4
