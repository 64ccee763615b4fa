// SPDX-License-Identifier: GPL-3.0-or-later
// A run of logs as a KISS port replays it: each frame's bytes as the log holds them, FEND to
// FEND, and when it is due, worked out from the log's time-stamp frames and the replay's speed.
// The logs' bytes are held once, in one buffer every client is served from.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "io/input_file.h"

namespace velmora4 {

struct ReplayFrame {
  std::uint64_t offset = 0;  // of its opening FEND in the schedule's buffer
  std::uint64_t size = 0;    // FEND, its bytes, FEND
  std::int64_t dueUs = 0;    // microseconds after the replay's start
  bool fromLog = true;       // false: an empty stamp frame sent between logs
};

class ReplaySchedule {
 public:
  // `speed` 0: nothing is paced, every frame is due at once. Otherwise the stamps' pace
  // sped up that many times.
  explicit ReplaySchedule(double speed);

  // Takes a log whose bytes are in memory already.
  void addLog(std::span<const std::uint8_t> log);
  // Reads an input to its end straight into the buffer and takes it. While a pipe has
  // nothing, `keepWaiting` is asked; false ends the reading. Empty, or why the log could not
  // be read (it is then left out whole).
  [[nodiscard]] std::string readLog(InputFile& input, const std::function<bool()>& keepWaiting);
  // The run is replayed again and again: what its end leaves set (a stamp) is undone before it
  // starts over.
  void prepareLoop();

  // What is sent: the logs' frames, and between two logs (and where a loop starts over) an
  // empty stamp frame where the log before ended under a stamp.
  [[nodiscard]] const std::vector<ReplayFrame>& frames() const { return frames_; }
  // The logs' own frames among them; among frames first..last - 1.
  [[nodiscard]] std::size_t logFrames() const { return frames_.size() - stampClearings_.size(); }
  [[nodiscard]] std::uint64_t logFramesIn(std::uint64_t first, std::uint64_t last) const;
  // Whether any frame had a usable stamp to be paced by.
  [[nodiscard]] bool hasStamps() const { return anchored_; }
  [[nodiscard]] std::span<const std::uint8_t> frameBytes(const ReplayFrame& frame) const {
    return std::span(bytes_).subspan(frame.offset, frame.size);
  }
  [[nodiscard]] double speed() const { return speed_; }

 private:
  void indexLog(std::size_t from);
  void clearStamp();

  double speed_;
  std::vector<std::uint8_t> bytes_;
  std::vector<ReplayFrame> frames_;
  bool stampPending_ = false;  // the last log ended with a stamp a receiver still holds
  std::vector<std::uint64_t> stampClearings_;  // their places among the frames, in order
  // The pace: the instant of the latest usable stamp, and the due time it was given.
  bool anchored_ = false;
  std::int64_t anchorMs_ = 0;
  std::int64_t anchorDueUs_ = 0;
  std::int64_t lastMs_ = 0;
  std::int64_t lastDueUs_ = 0;
};

}  // namespace velmora4
