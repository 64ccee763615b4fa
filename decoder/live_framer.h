// Turns the bytes a KISS TNC sends into what a live run logs and decodes: every received frame
// unchanged, preceded by a time-stamp frame with its receive time. The log so written decodes,
// as a file, to the very records the live run made of the same bytes.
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
  // taken when its first byte arrives. Bytes before a connection's first FEND are no frame.
  // A frame longer than kLongestLiveFrame is closed there; the rest of it, up to the next
  // FEND, is dropped. Returns how many frames were cut so.
  std::size_t receive(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out);
  // The connection ended; the next one starts afresh. A frame cut off by it is closed by the
  // next frame's opening FEND, as any KISS reader closes it.
  void connectionLost();

  [[nodiscard]] std::uint64_t framesReceived() const { return frames_; }
  // Frames whose closing FEND has been handed out, and where the last of them ended in the
  // output of the latest receive() (0 when none ended there).
  [[nodiscard]] std::uint64_t framesEnded() const { return framesEnded_; }
  [[nodiscard]] std::size_t lastFrameEnd() const { return lastFrameEnd_; }

 private:
  enum class State { BeforeFirstFend, BetweenFrames, InFrame, Dropping };
  StampSource stampNow_;
  State state_ = State::BeforeFirstFend;
  std::size_t frameBytes_ = 0;
  std::uint64_t frames_ = 0;
  std::uint64_t framesEnded_ = 0;
  std::size_t lastFrameEnd_ = 0;
};

}  // namespace velmora4
