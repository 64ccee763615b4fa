// SPDX-License-Identifier: GPL-3.0-or-later
// The run's lifecycle without a window: which run is shown, when a new one starts, when the
// decoder stops, and which commands can act in each phase.
#include <gtest/gtest.h>

#include "run/run_controller.h"
#include "tests/test_support.h"
#include "tools/sample_log.h"

namespace velmora4 {
namespace {

struct ShownRun : ::testing::Test {
  ShownRun() {
    state.recordCount = 40;
    state.currentInputPath = "/logs/pass1.kss";
    run.choose({"/logs/pass1.kss"});
    run.onChange([this] { phasesTold.push_back(run.phase()); });
  }
  DecodingState state;
  RunController run{state};
  std::vector<RunPhase> phasesTold;  // what the one listener saw, in order
};

void expectCommands(const RunController& run, bool can, bool disconnect = false) {
  const CommandStates c = run.commands();
  EXPECT_EQ(c.open, can);
  EXPECT_EQ(c.connect, can);
  EXPECT_EQ(c.exports, can);
  EXPECT_EQ(c.screenshot, can);
  EXPECT_EQ(c.disconnectCaption, disconnect);
}

TEST_F(ShownRun, DecodingStartsANewRunAndHoldsEveryCommand) {
  expectCommands(run, true);
  ASSERT_TRUE(run.beginDecoding());
  EXPECT_EQ(run.phase(), RunPhase::Decoding);
  EXPECT_EQ(state.recordCount, 0);
  EXPECT_FALSE(*run.stopFlag());
  expectCommands(run, false);
  EXPECT_FALSE(run.beginDecoding());  // one run at a time
  EXPECT_FALSE(run.beginLive());
  run.endDecoding();
  EXPECT_EQ(run.phase(), RunPhase::Idle);
  expectCommands(run, true);
  EXPECT_EQ(phasesTold, (std::vector<RunPhase>{RunPhase::Decoding, RunPhase::Idle}));
}

TEST_F(ShownRun, NothingChosenStartsNoRun) {
  RunController fresh(state);
  EXPECT_FALSE(fresh.beginDecoding());
  EXPECT_EQ(state.recordCount, 40);
}

// The chosen files are decoded in selection order; the run's name is each file in turn, then the
// last, and a choice made while nothing decodes leaves the shown run's inputs alone.
TEST_F(ShownRun, DecodingReadsTheChosenFilesInOrderAndNamesTheRunAfterThem) {
  test::TempDir dir;
  const auto four = sample::generate({.seed = 1, .telemetryFrames = 4});
  test::writeFile(dir.file("b.kss"), four.bytes);
  test::writeFile(dir.file("A.kss"), four.bytes);
  run.choose({dir.file("b.kss"), dir.file("A.kss")});
  EXPECT_EQ(run.inputs(), std::vector<std::string>{});  // nothing decoded yet
  ASSERT_TRUE(run.beginDecoding());
  std::vector<std::string> named;
  const RunOutcome outcome =
      run.decode({}, {.beforeFile = [&](const std::string&) { named.push_back(state.currentInputPath); }});
  run.endDecoding();
  EXPECT_TRUE(outcome.failures.empty());
  EXPECT_EQ(named, (std::vector<std::string>{dir.file("A.kss"), dir.file("b.kss")}));
  EXPECT_EQ(run.inputs(), named);
  EXPECT_EQ(state.currentInputPath, dir.file("b.kss"));
  EXPECT_EQ(state.recordCount, 8);

  run.setCapacity(5);  // a run keeps no more than its capacity
  ASSERT_TRUE(run.beginDecoding());
  (void)run.decode({}, {});
  run.endDecoding();
  EXPECT_EQ(run.shownCount(), 5);
}

TEST_F(ShownRun, ALiveRunReplacesTheShownOneAtItsFirstRecordOnly) {
  ASSERT_TRUE(run.beginLive());
  EXPECT_EQ(run.phase(), RunPhase::Live);
  expectCommands(run, true, true);
  EXPECT_EQ(state.recordCount, 40);  // connecting changes nothing shown
  EXPECT_EQ(state.currentInputPath, "/logs/pass1.kss");
  EXPECT_FALSE(run.liveRunBegun());

  run.liveRunBegins("/logs/live.kss");
  EXPECT_TRUE(run.liveRunBegun());
  EXPECT_EQ(state.recordCount, 0);
  EXPECT_EQ(state.currentInputPath, "/logs/live.kss");
  EXPECT_EQ(run.inputs(), std::vector<std::string>{"/logs/live.kss"});
  state.recordCount = 3;
  run.liveRunBegins("/logs/live.kss");  // a reconnection goes on with the same run
  EXPECT_EQ(state.recordCount, 3);

  run.endLive();
  EXPECT_EQ(run.phase(), RunPhase::Idle);
  expectCommands(run, true);
  EXPECT_EQ(phasesTold, (std::vector<RunPhase>{RunPhase::Live, RunPhase::Live, RunPhase::Idle}));
  ASSERT_TRUE(run.beginDecoding());  // an Open whose dialog is cancelled decodes the live log
  EXPECT_EQ(run.inputs(), std::vector<std::string>{"/logs/live.kss"});
}

TEST_F(ShownRun, AConnectThatEndsBeforeItsFirstRecordKeepsTheRun) {
  ASSERT_TRUE(run.beginLive());
  run.endLive();
  EXPECT_EQ(state.recordCount, 40);
  EXPECT_EQ(state.currentInputPath, "/logs/pass1.kss");
}

TEST_F(ShownRun, StoppingEndsDecodingAndStartsNothingInEveryPhase) {
  const std::vector<std::pair<const char*, bool (*)(RunController&)>> phases{
      {"idle", [](RunController&) { return true; }},
      {"decoding", [](RunController& r) { return r.beginDecoding(); }},
      {"live", [](RunController& r) { return r.beginLive(); }},
  };
  for (const auto& [name, enter] : phases) {
    RunController controller(state);
    controller.choose({"/logs/pass1.kss"});
    ASSERT_TRUE(enter(controller)) << name;
    controller.stop();
    EXPECT_EQ(controller.phase(), RunPhase::Stopping) << name;
    EXPECT_TRUE(*controller.stopFlag()) << name;
    expectCommands(controller, false);
    EXPECT_FALSE(controller.beginDecoding()) << name;
    EXPECT_FALSE(controller.beginLive()) << name;
    controller.endDecoding();
    controller.endLive();
    EXPECT_TRUE(controller.stopping()) << name;
  }
}

// A large file is decoded in pieces; a stop asked for meanwhile (the window closes, Cancel)
// ends it within a piece, and the records decoded so far stay, as with any stopped run.
TEST_F(ShownRun, AStopEndsAFileDecodedInPiecesAndKeepsTheRecordsSoFar) {
  test::TempDir dir;
  const std::string path = dir.file("large.kss");
  test::writeFile(path, sample::generate({.seed = 2, .telemetryFrames = 20000, .keepExpected = false}).bytes);
  run.choose({path});
  run.setCapacity(20000);
  run.decodeInPiecesFrom(0);
  for (const bool stop : {false, true}) {
    ASSERT_TRUE(run.beginDecoding());
    int told = 0;
    const RunOutcome outcome =
        run.decode({}, {}, {.threads = 2, .pieceSize = 64 << 10, .onProgress = [&](const FileOutcome&) {
                              if (++told == 2 && stop) run.stop();
                              return true;
                            }});
    run.endDecoding();
    EXPECT_TRUE(outcome.failures.empty());
    if (!stop) {
      EXPECT_GT(told, 2);
      EXPECT_EQ(state.recordCount, 20000);
      continue;
    }
    EXPECT_EQ(told, 2);  // nothing is written after the stop
    EXPECT_GT(state.recordCount, 0);
    EXPECT_LT(state.recordCount, 2000);
    EXPECT_EQ(run.shownCount(), state.recordCount);
  }
}

TEST_F(ShownRun, ShownPositionStaysWithinTheRun) {
  struct Case {
    int held, count, capacity, wanted, shown;
  };
  // `held`: records the table holds; a count beyond them, or beyond the capacity, is never shown.
  for (const Case c : {Case{40, 40, 10000, 7, 7}, Case{40, 40, 10000, 60, 40}, Case{40, 40, 10000, 0, 1},
                       Case{0, 0, 10000, 5, 0}, Case{12000, 12000, 10000, 11000, 10000},
                       Case{12000, 12000, 20000, 11000, 11000}, Case{40, 50, 10000, 45, 40}}) {
    state.RecordTable.truncate(0);
    for (int n = 0; n < c.held; ++n) ASSERT_TRUE(test::appendBlankRecord(state.RecordTable));
    state.recordCount = c.count;
    state.recordCapacity = c.capacity;
    EXPECT_EQ(run.shownPosition(c.wanted), c.shown) << c.held << " " << c.count << " " << c.wanted;
    run.show(c.wanted);
    EXPECT_EQ(run.shownPosition(), c.shown);
  }
}

}  // namespace
}  // namespace velmora4
