// SPDX-License-Identifier: GPL-3.0-or-later
// Counts the whole frames of a KISS log without decoding them: what a log already holds, told
// before more is appended to it. Time-stamp frames are not counted, as the live log's "frames
// logged" does not count the stamps it adds.
#pragma once

#include <cstdint>
#include <span>

namespace velmora4 {

class KissFrameCount {
 public:
  // The next bytes of the log, in order, in pieces of any size.
  void feed(std::span<const std::uint8_t> bytes);
  // Frames closed by a FEND so far (a frame still open at the end is cut off, not whole).
  [[nodiscard]] std::uint64_t frames() const { return frames_; }

 private:
  enum class State { BeforeFirstFend, AtFrameStart, InFrame, InStamp };
  State state_ = State::BeforeFirstFend;
  std::uint64_t frames_ = 0;
};

}  // namespace velmora4
