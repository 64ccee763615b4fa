// SPDX-License-Identifier: GPL-3.0-or-later
// The names a run's files are listed by: as short as tells them apart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/file_names.h"

namespace velmora4 {
namespace {

TEST(DistinctNames, AreTheShortestEndingsThatTellFilesApart) {
  struct Case {
    const char* what;
    std::vector<std::string> paths;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"two stations' logs of one name", {"/tmp/x/stA/st.kss", "/tmp/x/stB/st.kss"}, {"stA/st.kss", "stB/st.kss"}},
      {"a unique name stays bare beside two alike",
       {"/logs/north/pass.kss", "/logs/south/pass.kss", "/logs/south/other.kss"},
       {"north/pass.kss", "south/pass.kss", "other.kss"}},
      {"folders alike below the one that differs",
       {"/a/day1/raw/st.kss", "/b/day1/raw/st.kss", "/b/day2/raw/st.kss"},
       {"a/day1/raw/st.kss", "b/day1/raw/st.kss", "day2/raw/st.kss"}},
      {"Windows drive paths keep their backslashes",
       {"C:\\logs\\stA\\st.kss", "D:\\logs\\stA\\st.kss", "C:\\logs\\stB\\st.kss"},
       {"C:\\logs\\stA\\st.kss", "D:\\logs\\stA\\st.kss", "stB\\st.kss"}},
      {"either separator parts a path", {"C:/logs\\a\\st.kss", "C:\\logs/b/st.kss"}, {"a\\st.kss", "b/st.kss"}},
      {"a doubled separator is one", {"/x//a/st.kss", "/x/b//st.kss"}, {"a/st.kss", "b//st.kss"}},
      {"one file: its bare name", {"/home/op/logs/pass1.kss"}, {"pass1.kss"}},
      {"a relative path that ends another is given whole", {"a/st.kss", "/b/a/st.kss"}, {"a/st.kss", "b/a/st.kss"}},
      {"the same path twice is given whole", {"/x/st.kss", "/x/st.kss"}, {"/x/st.kss", "/x/st.kss"}},
      {"no files", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(distinctNames(c.paths), c.names) << c.what;
}

}  // namespace
}  // namespace velmora4
