// SPDX-License-Identifier: GPL-3.0-or-later
// The progress line of long work: share, records and speed, and what is left out when unknown.
#include <gtest/gtest.h>

#include "run/progress_text.h"

namespace velmora4 {
namespace {

TEST(ProgressText, TellsShareRecordsAndSpeed) {
  struct Case {
    Progress progress;
    const char* text;
  };
  const Case cases[] = {
      {{410'000'000, 1'000'000'000, 684'312, 0.854}, "pass.kss \u2014 41 % \u00B7 684 312 records \u00B7 480 MB/s"},
      // Rounded down: never 100 % before the end.
      {{999, 1000, 1, 0.05}, "pass.kss \u2014 99 % \u00B7 1 record"},
      {{1000, 1000, 0, 2}, "pass.kss \u2014 100 % \u00B7 0 records \u00B7 0 MB/s"},
      // A pipe: no share.
      {{5'000'000, 0, 1000, 1}, "pass.kss \u2014 1 000 records \u00B7 5 MB/s"},
  };
  for (const Case& c : cases) EXPECT_EQ(progressText("pass.kss", c.progress), c.text);
}

TEST(ProgressText, GroupsCountsByThousands) {
  EXPECT_EQ(groupedCount(0), "0");
  EXPECT_EQ(groupedCount(999), "999");
  EXPECT_EQ(groupedCount(1000), "1 000");
  EXPECT_EQ(groupedCount(10'000'000), "10 000 000");
}

}  // namespace
}  // namespace velmora4
