// SPDX-License-Identifier: GPL-3.0-or-later
// Large blocks of memory for the record table's columns: aligned to huge pages where the system
// offers them, since a million records are written into 43 columns at once and with small pages
// the page faults would cost more than the decoding.
#pragma once

#include <cstddef>

namespace velmora4 {

// At least `bytes` bytes (one at the least), not zeroed; null when there is no memory.
// Give it back with freeLargeBlock.
[[nodiscard]] void* allocateLargeBlock(std::size_t bytes);
void freeLargeBlock(void* block);

}  // namespace velmora4
