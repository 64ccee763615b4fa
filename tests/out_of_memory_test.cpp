// SPDX-License-Identifier: GPL-3.0-or-later
// A program's run where memory runs out: told after the program's name, exit status 1.
#include <gtest/gtest.h>

#include <new>
#include <sstream>
#include <stdexcept>

#include "run/out_of_memory.h"

namespace velmora4 {
namespace {

TEST(OutOfMemory, IsToldAndEndsWithStatusOneWhileOtherStatusesAndExceptionsPass) {
  std::ostringstream err;
  EXPECT_EQ(exitStatusTellingOutOfMemory("prog", err, []() -> int { throw std::bad_alloc(); }), 1);
  EXPECT_EQ(err.str(), "prog: out of memory: the run needs more memory than this process may use\n");
  std::ostringstream quiet;
  EXPECT_EQ(exitStatusTellingOutOfMemory("prog", quiet, [] { return 3; }), 3);
  EXPECT_THROW((void)exitStatusTellingOutOfMemory("prog", quiet, []() -> int { throw std::logic_error("bug"); }),
               std::logic_error);
  EXPECT_EQ(quiet.str(), "");
}

}  // namespace
}  // namespace velmora4
