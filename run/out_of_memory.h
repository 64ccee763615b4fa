// SPDX-License-Identifier: GPL-3.0-or-later
// A program's run where memory may run out (a merge, the pass table, a replay, a report): told
// in words and ended with exit status 1, not with std::bad_alloc aborting the process.
#pragma once

#include <functional>
#include <ostream>

namespace velmora4 {

inline constexpr const char* kOutOfMemoryText = "out of memory: the run needs more memory than this process may use";

// Runs `work` and returns its exit status. Memory that runs out in it unwinds the stack, so an
// output file half written is removed; it is told on `err` as "PROGRAM: out of memory: …", and
// the status is then 1.
[[nodiscard]] int exitStatusTellingOutOfMemory(const char* program, std::ostream& err, const std::function<int()>& work);

}  // namespace velmora4
