#include "run/run_controller.h"

#include <algorithm>

namespace velmora4 {

CommandStates RunController::commands() const {
  CommandStates c;
  const bool settled = phase_ == RunPhase::Idle || phase_ == RunPhase::Live;
  c.open = settled;
  c.exports = settled;
  c.screenshot = settled;
  c.connect = settled;
  c.disconnectCaption = phase_ == RunPhase::Live;
  return c;
}

void RunController::startRun() { state_.recordCount = 0; }

bool RunController::beginDecoding() {
  if (phase_ == RunPhase::Decoding || phase_ == RunPhase::Stopping) return false;
  liveRunBegun_ = false;
  phase_ = RunPhase::Decoding;
  stopRequested_ = false;
  startRun();
  return true;
}

void RunController::endDecoding() {
  if (phase_ == RunPhase::Decoding) phase_ = RunPhase::Idle;
}

bool RunController::beginLive() {
  if (phase_ != RunPhase::Idle) return false;
  phase_ = RunPhase::Live;
  liveRunBegun_ = false;
  return true;
}

void RunController::liveRunBegins(const std::string& logPath) {
  if (phase_ != RunPhase::Live || liveRunBegun_) return;
  liveRunBegun_ = true;
  startRun();
  state_.currentInputPath = logPath;  // the exports and screenshots are named after the log
}

void RunController::endLive() {
  if (phase_ == RunPhase::Live) phase_ = RunPhase::Idle;
}

void RunController::stop() {
  phase_ = RunPhase::Stopping;
  stopRequested_ = true;
}

int RunController::shownCount() const { return std::clamp(state_.recordCount, 0, std::min(state_.recordCapacity, state_.RecordTable.size())); }

int RunController::shownPosition(int wanted) const {
  const int count = shownCount();
  return count == 0 ? 0 : std::clamp(wanted, 1, count);
}

}  // namespace velmora4
