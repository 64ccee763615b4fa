// SPDX-License-Identifier: GPL-3.0-or-later
// A run's records named by number on the command line: "A-B", "A-" or "-B".
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace velmora4 {

// Records first..last of a run, 1-based and inclusive.
struct RecordRange {
  std::uint64_t first = 1;
  std::uint64_t last = UINT64_MAX;
  [[nodiscard]] bool contains(std::uint64_t n) const { return n >= first && n <= last; }
};

// "A-B", "A-" or "-B"; no value for anything else, a 0 or A > B.
[[nodiscard]] std::optional<RecordRange> parseRecordRange(std::string_view text);

}  // namespace velmora4
