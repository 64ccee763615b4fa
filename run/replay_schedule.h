// SPDX-License-Identifier: GPL-3.0-or-later
// A run of logs as a KISS port replays it: each frame's bytes as the log holds them, FEND to
// FEND, and when it is due, worked out from the log's time-stamp frames and the replay's speed.
// The logs' bytes are held once, in one buffer every client is served from; how much of them
// it holds is bounded.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "decoder/pass_table.h"
#include "io/input_file.h"
#include "run/growing_array.h"

namespace velmora4 {

struct ReplayFrame {
  std::uint64_t offset = 0;  // of its opening FEND in the schedule's buffer
  std::uint64_t size = 0;    // FEND, its bytes, FEND
  std::int64_t dueUs = 0;    // microseconds after the replay's start
  bool fromLog = true;       // false: an empty stamp frame sent between logs
};
// What a replay holds besides its logs' bytes, as --help and the README tell it.
static_assert(sizeof(ReplayFrame) == 32);

// The most a replay holds: its logs' bytes, and their frames (stamp frames count too). An
// endless input (a device, a FIFO that never ends) ends there.
inline constexpr std::uint64_t kMostReplayBytes = std::uint64_t{512} << 20;
inline constexpr std::uint64_t kMostReplayFrames = 8'000'000;
struct ReplayBounds {
  std::uint64_t bytes = kMostReplayBytes;
  std::uint64_t frames = kMostReplayFrames;
};

// Paced, a silence between two stamps longer than the pass gap is cut to it: passes hours or
// years apart follow one another after that long.
inline constexpr std::int64_t kLongestSilenceMs = static_cast<std::int64_t>(kDefaultPassGapSeconds * 1000);
// No frame falls due later than this (about a hundred years) after the start, whatever the
// stamps and the speed: a due time then fits any clock's units.
inline constexpr std::int64_t kLatestDueUs = std::int64_t{100} * 366 * 24 * 3600 * 1'000'000;

class ReplaySchedule {
 public:
  // `speed` 0: nothing is paced, every frame is due at once. Otherwise the stamps' pace
  // sped up that many times, silences cut to kLongestSilenceMs.
  explicit ReplaySchedule(double speed, ReplayBounds bounds = {});

  // Takes a log whose bytes are in memory already. Empty, or why not (it is then left out
  // whole).
  std::string addLog(std::span<const std::uint8_t> log);
  // Reads an input to its end straight into the buffer and takes it. `keepReading` is asked
  // after each block read or indexed, and every few milliseconds while a pipe has nothing;
  // false ends the reading. Empty, or why the log could not be read or held (it is then left
  // out whole).
  [[nodiscard]] std::string readLog(InputFile& input, const std::function<bool()>& keepReading);
  // The run is replayed again and again: what its end leaves set (a stamp) is undone before it
  // starts over.
  void prepareLoop();

  // What is sent: the logs' frames, and between two logs (and where a loop starts over) an
  // empty stamp frame where the log before ended under a stamp.
  [[nodiscard]] std::span<const ReplayFrame> frames() const { return frames_.span(); }
  // The logs' own frames among them; among frames first..last - 1.
  [[nodiscard]] std::size_t logFrames() const { return frames_.size() - stampClearings_.size(); }
  [[nodiscard]] std::uint64_t logFramesIn(std::uint64_t first, std::uint64_t last) const;
  // Whether any frame had a usable stamp to be paced by.
  [[nodiscard]] bool hasStamps() const { return pace_.anchored; }
  [[nodiscard]] std::span<const std::uint8_t> frameBytes(const ReplayFrame& frame) const {
    return bytes_.span().subspan(frame.offset, frame.size);
  }
  [[nodiscard]] double speed() const { return speed_; }

 private:
  // The pace: a stamp's instant and the due time it was given, from which later stamps are
  // paced, and the latest stamp and due time.
  struct Pace {
    bool anchored = false;
    std::int64_t anchorMs = 0;
    std::int64_t anchorDueUs = 0;
    std::int64_t lastMs = 0;
    std::int64_t lastDueUs = 0;
  };

  [[nodiscard]] std::string takeLog(const std::function<std::string()>& append,
                                    const std::function<bool()>& keepReading);
  [[nodiscard]] std::string readBytes(InputFile& input, const std::function<bool()>& keepReading);
  [[nodiscard]] std::uint64_t roomLeft() const;
  [[nodiscard]] std::string tooManyBytes() const;
  [[nodiscard]] std::string indexLog(std::size_t from, const std::function<bool()>& keepReading);
  [[nodiscard]] std::int64_t dueOf(std::int64_t stampMs);
  [[nodiscard]] std::int64_t dueAfter(std::int64_t dueUs, std::int64_t stampMs) const;
  void clearStamp();

  double speed_;
  ReplayBounds bounds_;
  GrowingArray<std::uint8_t> bytes_;
  GrowingArray<ReplayFrame> frames_;
  bool stampPending_ = false;  // the last log ended with a stamp a receiver still holds
  std::vector<std::uint64_t> stampClearings_;  // their places among the frames, in order
  Pace pace_;
};

}  // namespace velmora4
