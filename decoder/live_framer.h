// SPDX-License-Identifier: GPL-3.0-or-later
// Turns the bytes a KISS TNC sends into what a live run logs and decodes: every received frame
// unchanged, a telemetry frame preceded by a time-stamp frame with its receive time. The log so
// written decodes, as a file, to the very records the live run made of the same bytes.
//
// Only telemetry frames get a stamp: no other frame takes one, and a stamp is some 30 bytes, so
// a TNC sending tiny frames (or noise) would otherwise make the log many times larger than what
// it sends. A telemetry frame has at least 111 bytes, so the log stays within about 1.5 times
// what arrives (1.5 for one-byte frames, whose FENDs are not shared in the log). Every
// telemetry frame keeps a stamp of its own right before it, so the log needs no memory of which
// stamp a reader holds, which a stamp frame from the TNC or a frame cut off would change.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace velmora4 {

// "dd.mm.yyyy hh:mm:ss.mmm UTC".
[[nodiscard]] std::string receiveStampText(std::chrono::system_clock::time_point when);

// Far beyond the longest meaningful frame (512 bytes), and small enough that a TNC that never
// sends a FEND cannot fill the disk.
inline constexpr std::size_t kLongestLiveFrame = 64 * 1024;

class LiveFramer {
 public:
  using StampSource = std::function<std::string()>;  // the stamp text of "now"
  explicit LiveFramer(StampSource stampNow);

  // Appends to `out` the bytes to log and decode for these received bytes. A frame's stamp is
  // taken when its first byte arrives; the frame's start is held back until its bytes tell
  // whether it is a telemetry frame (its 111th byte, or its end). Bytes before a connection's
  // first FEND are no frame.
  // A frame longer than kLongestLiveFrame is closed there; the rest of it, up to the next
  // FEND, is dropped. Returns how many frames were cut so.
  std::size_t receive(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out);
  // The connection ended; the next one starts afresh. A frame cut off by it is closed by the
  // next frame's opening FEND, as any KISS reader closes it; one whose start is still held back
  // is dropped.
  void connectionLost();

  [[nodiscard]] std::uint64_t framesReceived() const { return frames_; }
  // Frames whose closing FEND has been handed out.
  [[nodiscard]] std::uint64_t framesEnded() const { return framesEnded_; }
  // Where each frame that ended in the output of the latest receive() ends there (just past
  // its closing FEND), in order, and whether it was cut at kLongestLiveFrame: a write that
  // lands only in part keeps the frames it holds whole.
  struct FrameEnd {
    std::size_t at = 0;
    bool cut = false;
  };
  [[nodiscard]] const std::vector<FrameEnd>& frameEnds() const { return frameEnds_; }

 private:
  enum class State { BeforeFirstFend, BetweenFrames, Holding, InFrame, Dropping };
  // The frame's start, as a KISS reader decodes it: enough to tell a telemetry frame.
  struct Opening {
    std::size_t ownBytes = 0;  // decoded so far
    bool escapePending = false;
    std::uint8_t first = 0;
    std::uint8_t ninth = 0;
    void take(std::uint8_t raw);
  };
  void release(std::vector<std::uint8_t>& out);
  StampSource stampNow_;
  State state_ = State::BeforeFirstFend;
  std::size_t frameBytes_ = 0;
  std::string stamp_;                // the held frame's receive time
  std::vector<std::uint8_t> held_;   // the held frame's raw bytes after its opening FEND
  Opening opening_;
  std::uint64_t frames_ = 0;
  std::uint64_t framesEnded_ = 0;
  std::vector<FrameEnd> frameEnds_;
};

}  // namespace velmora4
