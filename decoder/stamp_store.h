// SPDX-License-Identifier: GPL-3.0-or-later
// The distinct time stamps of a run, in the order their records came, kept small: a long run
// carries a stamp per frame, and neighbours share most of their text ("04.02.2016 12:05:4"), so
// each stamp keeps only what differs from the one before it. Every 16th is kept whole, so
// any one is rebuilt from at most 16. Each stamp's instant is read once, as it is added.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "decoder/large_array.h"

namespace velmora4 {

class StampStore {
 public:
  // The instant of a stamp that names none.
  static constexpr std::int64_t kNoTime = INT64_MIN;

  [[nodiscard]] std::size_t size() const { return times_.size(); }
  [[nodiscard]] bool empty() const { return times_.empty(); }
  // The text of the last stamp added (empty when none is).
  [[nodiscard]] const std::string& back() const { return last_; }
  void push_back(std::string_view stamp);
  // Keeps the first n stamps.
  void truncate(std::size_t n);
  void clear();

  [[nodiscard]] std::string operator[](std::size_t i) const;
  // Milliseconds since 1970 (UTC) the stamp names, or kNoTime.
  [[nodiscard]] std::span<const std::int64_t> times() const { return {times_.data(), times_.size()}; }
  [[nodiscard]] std::size_t bytesHeld() const;

 private:
  static constexpr std::size_t kRestartEvery = 16;
  // On large pages: a run's stamps grow to megabytes, and each small page costs a fault.
  LargeArray<char> text_;                 // entries: [shared length][suffix length][suffix]
  LargeArray<std::uint64_t> restarts_;    // where every 16th entry begins
  LargeArray<std::int64_t> times_;
  std::string last_;
};

}  // namespace velmora4
