// SPDX-License-Identifier: GPL-3.0-or-later
// A run split into passes, and each pass's link health: frames, damage, duplicates, spacing,
// silences and an estimate of the frames missed. Fed record by record in run order, so that
// a live run grows it as the log grows.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace velmora4 {

// Successive stamps further apart than this begin a new pass: a satellite's pass lasts minutes,
// the next comes an orbit later.
inline constexpr double kDefaultPassGapSeconds = 300;

struct PassFigures {
  int number = 0;                     // 1 on, in run order
  int firstRecord = 0;                // the run's record numbers (1 on) of its first and last
  int lastRecord = 0;
  std::optional<std::int64_t> startMs;  // UTC; none for the records before any usable stamp
  std::optional<std::int64_t> endMs;
  std::uint64_t frames = 0;
  std::uint64_t damaged = 0;          // passed over: cut off, too short, broken escapes
  std::uint64_t duplicates = 0;       // copies of a frame another file holds
  std::optional<double> medianSpacing;   // seconds between frames; none without two stamps
  std::optional<double> longestSilence;  // seconds between successive stamps
  std::uint64_t missed = 0;           // an estimate, from the silences and the median spacing

  [[nodiscard]] std::optional<double> seconds() const;
  friend bool operator==(const PassFigures&, const PassFigures&) = default;
};

// Records take the pass of the stamp they carry; a record without a usable stamp that of the
// stamp before it. Several records under one stamp share its instant: the time to the next
// stamp is spread over them, so a stamp per frame or per four frames gives the same spacing.
// A damaged frame counts in the pass its stamp is in: that of the record before it in its
// file, or of the next one when none is or its stamp begins a new pass.
class PassTable {
 public:
  explicit PassTable(double passGapSeconds = kDefaultPassGapSeconds);

  // The next record of the run, with its stamp's instant (UTC milliseconds) when usable, and
  // the copies of it other files held.
  void addRecord(std::optional<std::int64_t> stampMs, std::uint64_t duplicates = 0);
  // A frame passed over at this point of the current file's bytes, under a stamp of this
  // instant if usable: a stamp that begins a new pass takes the damage to the next record's.
  void addDamaged(std::optional<std::int64_t> stampMs = std::nullopt);
  // The current file ends; the next record begins another.
  void endFile();
  // A damaged frame known only by its stamp, after the records: it counts in the pass whose
  // times hold the stamp, else in the nearest within the gap; without a stamp, or far from
  // every pass, in the first pass.
  void addDamagedAt(std::optional<std::int64_t> stampMs);

  [[nodiscard]] std::vector<PassFigures> passes() const;
  [[nodiscard]] std::size_t passCount() const { return passes_.size(); }
  [[nodiscard]] double passGapSeconds() const { return static_cast<double>(gapMs_) / 1000.0; }

 private:
  // The time from one stamp to the next, and the frames that carried the first of them.
  struct Silence {
    std::int64_t ms;
    std::uint32_t frames;
  };
  struct Pass {
    PassFigures figures;
    std::vector<Silence> silences;
  };
  void startPass(std::optional<std::int64_t> stampMs);

  std::int64_t gapMs_;
  std::vector<Pass> passes_;
  std::optional<std::int64_t> groupMs_;  // the last usable stamp's instant
  std::uint32_t groupFrames_ = 0;        // the records it carried so far
  int records_ = 0;
  bool fileHasRecord_ = false;
  std::uint64_t damageWaiting_ = 0;  // for the next record's pass
};

}  // namespace velmora4
