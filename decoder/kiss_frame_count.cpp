// SPDX-License-Identifier: GPL-3.0-or-later
#include "decoder/kiss_frame_count.h"

#include <cstring>

#include "decoder/kiss_decoder.h"

namespace velmora4 {

// Only the FENDs and the byte after each are looked at: memchr runs over the rest.
void KissFrameCount::feed(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* at = bytes.data();
  const std::uint8_t* const end = at + bytes.size();
  while (at < end) {
    if (state_ == State::AtFrameStart) {
      if (*at != kFend) state_ = *at == kStampMarker ? State::InStamp : State::InFrame;
      ++at;
      continue;
    }
    const auto* fend = static_cast<const std::uint8_t*>(std::memchr(at, kFend, static_cast<std::size_t>(end - at)));
    if (fend == nullptr) return;
    if (state_ == State::InFrame) ++frames_;
    state_ = State::AtFrameStart;
    at = fend + 1;
  }
}

}  // namespace velmora4
