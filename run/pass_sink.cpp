// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/pass_sink.h"

#include "decoder/stamp_time.h"

namespace velmora4 {

bool PassTableSink::keepFrame(TelemetryFrame frame, std::string_view stamp) {
  table_.addRecord(stampMilliseconds(stamp));
  return next_ == nullptr || next_->keepFrame(frame, stamp);
}

void PassTableSink::addWarning(const FrameWarning& warning) {
  // A frame counts once, however many broken escapes it has.
  if (!passesOver(warning.problem) || lastDamaged_ == warning.frameOffset) return;
  lastDamaged_ = warning.frameOffset;
  table_.addDamaged(warning.stampMs);
}

void PassTableSink::endFile() {
  table_.endFile();
  lastDamaged_.reset();
}

}  // namespace velmora4
