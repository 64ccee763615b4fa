// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/aligned_memory.h"

#include <algorithm>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace velmora4 {

// Requests under 2 MiB go to malloc; larger ones get 2 MiB alignment so the kernel may back them
// with huge pages.
void* allocateLargeBlock(std::size_t bytes) {
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  bytes = std::max<std::size_t>(bytes, 1);
  if (bytes < kHugePage) return std::malloc(bytes);
  // aligned_alloc needs a size that is a multiple of the alignment: 3 MiB asked becomes 4 MiB.
  const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* p = std::aligned_alloc(kHugePage, rounded);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (p != nullptr) (void)madvise(p, rounded, MADV_HUGEPAGE);  // a hint: without it, small pages
#endif
  return p;
}

// Both kinds of block come from the malloc family, so free releases either.
void freeLargeBlock(void* block) { std::free(block); }

}  // namespace velmora4
