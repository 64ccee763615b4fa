// One short line that tells the user what was wrong with the frames of a run.
#pragma once

#include <string>

#include "decoder/kiss_decoder.h"

namespace velmora4 {

// E.g. "3 short frames, 1 broken escape ignored"; empty when nothing was wrong.
[[nodiscard]] std::string problemSummary(const DecodeCounts& counts);

// One warning as a line's text, e.g. "short frame" or "12 bytes of noise before the first FEND".
[[nodiscard]] std::string warningText(const FrameWarning& warning);

}  // namespace velmora4
