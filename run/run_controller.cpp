// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/run_controller.h"

#include <algorithm>
#include <thread>

namespace velmora4 {

CommandStates RunController::commands() const {
  CommandStates c;
  // Commands act only while Idle or Live with no export running, so Decoding, Stopping and any
  // export turn all four off together.
  const bool settled = (phase_ == RunPhase::Idle || phase_ == RunPhase::Live) && !exporting_;
  c.open = settled;
  c.exports = settled;
  c.screenshot = settled;
  c.connect = settled;
  c.disconnectCaption = phase_ == RunPhase::Live;
  return c;
}

void RunController::changed() const {
  if (onChange_) onChange_();
}

void RunController::choose(std::vector<std::string> paths) { chosen_ = sortedSelection(std::move(paths)); }

// Called by both beginDecoding and liveRunBegins; the bumped run number is what tells work on the
// previous run's records to end.
void RunController::startRun() {
  state_.recordCount = 0;
  state_.tableOutOfMemory = false;  // a new run may find the memory an earlier one lacked
  ++runNumber_;
}

bool RunController::beginDecoding() {
  // Stopping is refused here, so after stop() no run starts; Live is not refused by this test.
  if (phase_ == RunPhase::Decoding || phase_ == RunPhase::Stopping || exporting_ || chosen_.empty()) return false;
  liveRunBegun_ = false;
  phase_ = RunPhase::Decoding;
  // Cleared for the new run so an earlier Cancel does not end it; a Close cannot be undone here
  // because Stopping never gets this far.
  stopRequested_ = false;
  inputs_ = chosen_;
  startRun();
  changed();
  return true;
}

RunOutcome RunController::decode(DecodeOptions options, BatchHooks hooks, PieceOptions pieces) {
  if (phase_ != RunPhase::Decoding) return {};
  // The decoder reads the controller's own flag, so cancelDecoding() and stop() reach it at its
  // next frame.
  options.stop = &stopRequested_;
  auto beforeFile = std::move(hooks.beforeFile);
  hooks.beforeFile = [this, &beforeFile](const std::string& path) {
    state_.currentInputPath = path;
    if (beforeFile) beforeFile(path);
  };
  auto onProgress = std::move(pieces.onProgress);
  // A caller's decodeOtherwise replaces the piece path whole; otherwise progress also answers
  // false once a stop is asked, ending the piece decoding.
  if (!hooks.decodeOtherwise) {
    pieces.onProgress = [this, &onProgress](const FileOutcome& soFar) {
      return (!onProgress || onProgress(soFar)) && !stopRequested_;
    };
    hooks.decodeOtherwise = [this, &pieces](InputFile& input) {
      return decodeIntoTableInPieces(state_, input, pieces, piecesFrom_);
    };
  }
  auto afterFile = std::move(hooks.afterFile);
  hooks.afterFile = [this, &afterFile](const std::string& path, const FileOutcome& outcome) {
    // Else the first chart question would build them, on one core.
    if (!stopRequested_ && state_.recordCount > 0) {
      // hardware_concurrency may report 0, so at least one thread is asked for.
      state_.RecordTable.summarize(std::max(1u, std::thread::hardware_concurrency()));
    }
    if (afterFile) afterFile(path, outcome);
  };
  return decodeRun(state_, inputs_, options, hooks);
}

void RunController::endDecoding() {
  if (phase_ != RunPhase::Decoding) return;
  phase_ = RunPhase::Idle;
  changed();
}

bool RunController::beginLive() {
  if (phase_ != RunPhase::Idle || exporting_) return false;
  phase_ = RunPhase::Live;
  liveRunBegun_ = false;
  changed();
  return true;
}

void RunController::liveRunBegins(const std::string& logPath) {
  if (phase_ != RunPhase::Live || liveRunBegun_) return;
  liveRunBegun_ = true;
  startRun();
  inputs_ = {logPath};
  chosen_ = inputs_;  // a cancelled Open decodes the live run's log
  state_.currentInputPath = logPath;  // the exports and screenshots are named after the log
  changed();
}

void RunController::endLive() {
  if (phase_ != RunPhase::Live) return;
  phase_ = RunPhase::Idle;
  changed();
}

bool RunController::beginExport() {
  if (!commands().exports) return false;
  exporting_ = true;
  changed();
  return true;
}

void RunController::endExport() {
  if (!exporting_) return;
  exporting_ = false;
  changed();
}

void RunController::cancelDecoding() {
  // Outside Decoding this does nothing.
  if (phase_ == RunPhase::Decoding) stopRequested_ = true;
}

void RunController::stop() {
  // The phase and flag are set every time, but the listener hears only the first call.
  const bool was = phase_ == RunPhase::Stopping;
  phase_ = RunPhase::Stopping;
  stopRequested_ = true;
  if (!was) changed();
}

int RunController::shownCount() const {
  // Never more than the capacity or the table holds: recordCount 120, capacity 100 and a table of
  // 110 give 100.
  return std::clamp(state_.recordCount, 0, std::min(state_.recordCapacity, state_.RecordTable.size()));
}

int RunController::shownPosition(int wanted) const {
  const int count = shownCount();
  // With 5 records shown, wanted 0 gives 1 and wanted 9 gives 5.
  return count == 0 ? 0 : std::clamp(wanted, 1, count);
}

}  // namespace velmora4
