// SPDX-License-Identifier: GPL-3.0-or-later
// The one line that tells how far long work has come, e.g.
// "pass.kss — 41 % · 684 312 records · 480 MB/s": the window's status line and the command
// line's meter show the same words.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora4 {

struct Progress {
  std::uint64_t bytesDone = 0;
  std::uint64_t bytesTotal = 0;  // 0: not known (a pipe), and no share is told
  std::uint64_t records = 0;
  double seconds = 0;            // since the work began; the speed is told from a tenth of a second on
};

// `name` is what is being read or written (a file's name, UTF-8).
[[nodiscard]] std::string progressText(std::string_view name, const Progress& progress);

// 684312 as "684 312": groups of three, as a count reads at a glance.
[[nodiscard]] std::string groupedCount(std::uint64_t n);

}  // namespace velmora4
