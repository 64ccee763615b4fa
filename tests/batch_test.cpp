// SPDX-License-Identifier: GPL-3.0-or-later
// The order of a selection and a run over several files.
#include <gtest/gtest.h>

#include "run/batch.h"
#include "tests/test_support.h"
#include "tools/sample_log.h"

namespace velmora4 {
namespace {

TEST(Selection, CaseInsensitiveOrderWithPlainOrderForTies) {
  EXPECT_EQ(sortedSelection({"/d/c.kss", "/d/b.kss", "/d/A.kss"}),
            (std::vector<std::string>{"/d/A.kss", "/d/b.kss", "/d/c.kss"}));
  // Lower-cased, "_" (0x5F) sorts before letters although "Z" (0x5A) is below it.
  EXPECT_EQ(sortedSelection({"/d/Zeta.kss", "/d/_x.kss", "/d/alpha.kss"}),
            (std::vector<std::string>{"/d/_x.kss", "/d/alpha.kss", "/d/Zeta.kss"}));
  EXPECT_EQ(sortedSelection({"/d/pass.kss", "/d/PASS.kss", "/d/Pass.kss"}),
            (std::vector<std::string>{"/d/PASS.kss", "/d/Pass.kss", "/d/pass.kss"}));
  EXPECT_EQ(sortedSelection({"/d/ab", "/d/a"}), (std::vector<std::string>{"/d/a", "/d/ab"}));
}

TEST(Run, FilesFollowOneAnotherInOneRun) {
  test::TempDir dir;
  const auto four = sample::generate({.seed = 1, .telemetryFrames = 4});
  const auto six = sample::generate({.seed = 2, .telemetryFrames = 6});
  test::writeFile(dir.file("b.kss"), six.bytes);
  test::writeFile(dir.file("A.kss"), four.bytes);
  DecodingState s;
  std::vector<std::string> seen;
  const auto paths = sortedSelection({dir.file("b.kss"), dir.file("A.kss"), dir.file("gone.kss")});
  const RunOutcome run = decodeRun(s, paths, {}, {.beforeFile = [&](const std::string& p) { seen.push_back(p); }});
  EXPECT_EQ(seen, paths);
  EXPECT_EQ(s.recordCount, 10);
  EXPECT_EQ(s.record(1).values, four.expected[0].values);
  EXPECT_EQ(s.record(5).values, six.expected[0].values);
  ASSERT_EQ(run.failures.size(), 1u);
  EXPECT_EQ(run.failures[0].first, dir.file("gone.kss"));
}

// The run keeps the passed-over frames of all its files up to its own bound, and counts the rest.
TEST(Run, PassedOverFramesOfAllFilesAreBoundedAndTheRestCounted) {
  test::TempDir dir;
  test::Bytes log = test::bytes({'x'});  // noise counts as one
  for (int i = 0; i < 70; ++i) log = test::concat({log, test::kissFrame(test::bytes({0x00, 0x01}))});
  std::vector<std::string> paths;
  for (const char* name : {"a.kss", "b.kss", "c.kss", "d.kss", "e.kss"}) {
    test::writeFile(dir.file(name), log);
    paths.push_back(dir.file(name));
  }
  DecodingState s;
  const RunOutcome run = decodeRun(s, paths);
  ASSERT_EQ(run.passedOver.size(), RunOutcome::kMaxPassedOver);
  EXPECT_EQ(run.passedOver.front().path, paths[0]);
  EXPECT_EQ(run.passedOver.front().frame.problem, FrameProblem::Noise);
  EXPECT_EQ(run.passedOver.back().path, paths[3]);  // four files' 64 each
  EXPECT_EQ(run.passedOverLeftOut, 5u * 71u - RunOutcome::kMaxPassedOver);
}

}  // namespace
}  // namespace velmora4
