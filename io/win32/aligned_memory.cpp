// SPDX-License-Identifier: GPL-3.0-or-later
// Windows has no aligned_alloc: its CRT's aligned blocks are freed by their own function.
#include "io/aligned_memory.h"

#include <malloc.h>

#include <algorithm>

namespace velmora4 {

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
}

void* allocateLargeBlock(std::size_t bytes) {
  bytes = std::max<std::size_t>(bytes, 1);
  // Every block comes from the aligned allocator, so that one free fits them all.
  const std::size_t alignment = bytes < kHugePage ? alignof(std::max_align_t) : kHugePage;
  return ::_aligned_malloc(bytes, alignment);
}

void freeLargeBlock(void* block) { ::_aligned_free(block); }

}  // namespace velmora4
