// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/out_of_memory.h"

#include <new>

namespace velmora4 {

int exitStatusTellingOutOfMemory(const char* program, std::ostream& err, const std::function<int()>& work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    err << program << ": " << kOutOfMemoryText << std::endl;  // the stack, and its memory, are gone
    return 1;
  }
}

}  // namespace velmora4
