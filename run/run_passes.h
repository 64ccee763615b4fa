// SPDX-License-Identifier: GPL-3.0-or-later
// The pass table of the run the record table holds: its records' stamps in record order, and
// the damaged frames the run kept (each placed in a pass by its stamp).
#pragma once

#include <span>
#include <vector>

#include "decoder/pass_table.h"
#include "decoder/record_table.h"
#include "run/batch.h"

namespace velmora4 {

// `copies[r]` (when given) is how many copies of record r + 1 other files held: a merged run's.
[[nodiscard]] std::vector<PassFigures> runPasses(const RecordColumns& table, int rows,
                                                 std::span<const PassedOverInRun> damaged,
                                                 std::span<const std::uint32_t> copies = {},
                                                 double passGapSeconds = kDefaultPassGapSeconds);

}  // namespace velmora4
