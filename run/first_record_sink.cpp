// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/first_record_sink.h"

namespace velmora4 {

bool FirstRecordSink::keepFrame(std::span<const std::uint8_t, kTelemetryFrameLength> frame, std::string_view stamp) {
  // The callback fires once, before the first frame reaches the table, whether or not the table
  // keeps it.
  if (!begun_) {
    begun_ = true;
    if (onFirst_) onFirst_();
  }
  return table_.keepFrame(frame, stamp);
}

}  // namespace velmora4
