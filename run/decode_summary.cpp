// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/decode_summary.h"

#include <cstdint>
#include <string_view>

#include "decoder/live_framer.h"

namespace velmora4 {
namespace {

void add(std::string& out, std::uint64_t n, std::string_view one, std::string_view many) {
  // Zero counts add nothing; the others join with ", " and take the singular text only for exactly
  // 1.
  if (n == 0) return;
  if (!out.empty()) out += ", ";
  out += std::to_string(n);
  out += ' ';
  out += n == 1 ? one : many;
}

std::string beyondCapacity(const char* frames, int capacity) {
  return std::string(frames) + " beyond the " + std::to_string(capacity) + (capacity == 1 ? " record" : " records") +
         " left out";
}

}  // namespace

std::string problemSummary(const DecodeCounts& counts, int capacity, int recordsKept) {
  std::string out;
  // The out-of-memory text comes first, while out is still empty, so an assignment is enough.
  if (counts.leftOutForMemory > 0) {
    out = "out of memory after " + std::to_string(recordsKept) + (recordsKept == 1 ? " record: " : " records: ") +
          std::to_string(counts.leftOutForMemory) + (counts.leftOutForMemory == 1 ? " frame" : " frames") +
          " left out";
  }
  add(out, counts.framesCutOff, "frame cut off by the end of its file",
      "frames cut off by the end of their files");
  add(out, counts.shortFrames, "short frame", "short frames");
  add(out, counts.brokenEscapes, "broken escape ignored", "broken escapes ignored");
  add(out, counts.oversizedFrames, "frame over 512 bytes", "frames over 512 bytes");
  // Ties the text to the constant: a change to the bound stops the build until the wording is
  // changed too.
  static_assert(kLongestLiveFrame == 65536, "the text below names the bound");
  add(out, counts.framesCutAtLimit, "frame cut at 65536 bytes", "frames cut at 65536 bytes");
  // Names the capacity, e.g. "3 frames beyond the 2048 records left out".
  add(out, counts.beyondCapacity, beyondCapacity("frame", capacity), beyondCapacity("frames", capacity));
  return out;
}

std::string warningText(const FrameWarning& warning, int capacity) {
  switch (warning.problem) {
    case FrameProblem::CutOff: return "frame cut off by the end of the file";
    case FrameProblem::ShortFrame: return "short frame";
    case FrameProblem::BrokenEscape: return "broken escape ignored";
    case FrameProblem::BeyondCapacity: return beyondCapacity("frame", capacity);
    case FrameProblem::Oversized: return "frame over 512 bytes";
    case FrameProblem::Noise:
      // Noise is the only problem that states its length, e.g. "1 byte of noise before the first
      // FEND".
      return std::to_string(warning.length) + (warning.length == 1 ? " byte" : " bytes") +
             " of noise before the first FEND";
  }
  // A problem value outside the cases gives an empty text.
  return {};
}

}  // namespace velmora4
