// SPDX-License-Identifier: GPL-3.0-or-later
#include "decoder/live_framer.h"

#include <cstdio>
#include <ctime>
#include <optional>

#include "decoder/kiss_decoder.h"
#include "decoder/stamp_time.h"

namespace velmora4 {

std::string receiveStampText(std::chrono::system_clock::time_point when) {
  return stampTextOf(std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count());
}

LiveFramer::LiveFramer(StampSource stampNow) : stampNow_(std::move(stampNow)) {}

// As KissReader undoes escapes: FESC TFEND and FESC TFESC are one byte each; FESC before any
// other byte is dropped, that byte kept (and a FESC after it starts a new escape).
void LiveFramer::Opening::take(std::uint8_t raw) {
  std::optional<std::uint8_t> own;
  if (escapePending) {
    escapePending = raw == kFesc;
    if (raw == kTfend) {
      own = kFend;
    } else if (raw == kTfesc) {
      own = kFesc;
    } else if (raw != kFesc) {
      own = raw;
    }
  } else if (raw == kFesc) {
    escapePending = true;
  } else {
    own = raw;
  }
  if (!own) return;
  ++ownBytes;
  if (ownBytes == 1) first = *own;
  if (ownBytes == kTelemetryMarkerPosition) ninth = *own;
}

// Hands out the held start of the frame, after its stamp when it is a telemetry frame: as the
// decoder tells one, at least 111 bytes with the marker at 9, and not a stamp frame itself.
void LiveFramer::release(std::vector<std::uint8_t>& out) {
  const bool telemetry = opening_.ownBytes >= static_cast<std::size_t>(kTelemetryFrameLength) &&
                         opening_.first != kStampMarker && opening_.ninth == kStampMarker;
  if (telemetry) {
    out.push_back(kFend);
    out.push_back(kStampMarker);
    for (const char c : stamp_) out.push_back(static_cast<std::uint8_t>(c));  // ASCII: no escapes
    out.push_back(kFend);
  }
  out.push_back(kFend);
  out.insert(out.end(), held_.begin(), held_.end());
  held_.clear();
}

std::size_t LiveFramer::receive(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out) {
  std::size_t cut = 0;
  frameEnds_.clear();
  const auto frameEnded = [&](bool cutHere) {
    ++framesEnded_;
    frameEnds_.push_back({out.size(), cutHere});
    if (cutHere) ++cut;
  };
  // Once the start tells: a stamp frame, a frame without the marker at 9, or 111 bytes long.
  const auto decided = [this] {
    const Opening& o = opening_;
    return (o.ownBytes >= 1 && o.first == kStampMarker) ||
           (o.ownBytes >= static_cast<std::size_t>(kTelemetryMarkerPosition) && o.ninth != kStampMarker) ||
           o.ownBytes >= static_cast<std::size_t>(kTelemetryFrameLength);
  };
  for (const std::uint8_t b : bytes) {
    switch (state_) {
      case State::BeforeFirstFend:
        if (b == kFend) state_ = State::BetweenFrames;
        break;
      case State::BetweenFrames:
        if (b == kFend) break;  // an empty frame: nothing to keep
        stamp_ = stampNow_();
        held_.clear();
        opening_ = {};
        frameBytes_ = 0;
        ++frames_;
        state_ = State::Holding;
        [[fallthrough]];
      case State::Holding:
        if (b == kFend) {
          release(out);
          out.push_back(b);
          state_ = State::BetweenFrames;
          frameEnded(false);
        } else if (++frameBytes_ > kLongestLiveFrame) {
          release(out);
          out.push_back(kFend);  // the log keeps a closed frame
          state_ = State::Dropping;
          frameEnded(true);
        } else {
          held_.push_back(b);
          opening_.take(b);
          if (decided()) {
            release(out);
            state_ = State::InFrame;
          }
        }
        break;
      case State::InFrame:
        if (b == kFend) {
          out.push_back(b);
          state_ = State::BetweenFrames;
          frameEnded(false);
        } else if (++frameBytes_ > kLongestLiveFrame) {
          out.push_back(kFend);  // the log keeps a closed frame
          state_ = State::Dropping;
          frameEnded(true);
        } else {
          out.push_back(b);
        }
        break;
      case State::Dropping:
        if (b == kFend) state_ = State::BetweenFrames;
        break;
    }
  }
  return cut;
}

void LiveFramer::connectionLost() {
  held_.clear();
  state_ = State::BeforeFirstFend;
}

}  // namespace velmora4
