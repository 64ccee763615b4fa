// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/run_passes.h"

#include <algorithm>

namespace velmora4 {

// Records are added first, one per row in row order, and only then the damaged frames, each placed
// by its own stamp rather than by position.
std::vector<PassFigures> runPasses(const RecordColumns& table, int rows, std::span<const PassedOverInRun> damaged,
                                   std::span<const std::uint32_t> copies, double passGapSeconds) {
  PassTable passes(passGapSeconds);
  const std::span<const std::int64_t> times = table.stamps().times();
  const std::span<const std::uint32_t> stampOf = table.stampIndices();
  // A negative `rows` adds no records, and one past the table's size stops at it: with 300
  // records, `rows` 500 adds 300.
  const auto count = static_cast<std::size_t>(std::clamp(rows, 0, table.size()));
  for (std::size_t r = 0; r < count && r < stampOf.size(); ++r) {
    // A stamp index outside the stored times counts as no time, so the record goes in without one.
    const std::int64_t ms = stampOf[r] < times.size() ? times[stampOf[r]] : StampStore::kNoTime;
    passes.addRecord(ms == StampStore::kNoTime ? std::nullopt : std::optional<std::int64_t>(ms),
                     r < copies.size() ? copies[r] : 0);
  }
  // A frame with a broken escape that is then too short is listed twice: it counts once.
  const PassedOverInRun* last = nullptr;
  for (const PassedOverInRun& frame : damaged) {
    if (!passesOver(frame.frame.problem)) continue;
    // Only the previous counted entry is compared, so both listings of one frame must lie next to
    // each other in `damaged`.
    if (last != nullptr && last->path == frame.path && last->frame.frameOffset == frame.frame.frameOffset) continue;
    last = &frame;
    passes.addDamagedAt(frame.frame.stampMs);
  }
  return passes.passes();
}

}  // namespace velmora4
