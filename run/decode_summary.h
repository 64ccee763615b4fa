// SPDX-License-Identifier: GPL-3.0-or-later
// One short line that tells the user what was wrong with the frames of a run.
#pragma once

#include <string>

#include "decoder/kiss_decoder.h"

namespace velmora4 {

// E.g. "3 short frames, 1 broken escape ignored"; empty when nothing was wrong. `capacity` is
// the number of records the run keeps, `recordsKept` those its table holds: a run whose table
// ran out of memory begins with "out of memory after 2048 records: 952 frames left out", told
// apart from frames beyond the capacity.
[[nodiscard]] std::string problemSummary(const DecodeCounts& counts, int capacity = kRecordCapacity,
                                         int recordsKept = 0);

// One warning as a line's text, e.g. "short frame" or "12 bytes of noise before the first FEND".
[[nodiscard]] std::string warningText(const FrameWarning& warning, int capacity = kRecordCapacity);

}  // namespace velmora4
