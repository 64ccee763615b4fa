// SPDX-License-Identifier: GPL-3.0-or-later
// Several stations' logs of one pass merged: generated with losses, damage, clocks apart and a
// flipped byte, the merged run is exactly the distinct frames in time order.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>

#include "cli/decode_command.h"
#include "decoder/stamp_time.h"
#include "report/csv_writer.h"
#include "run/station_merge.h"
#include "tests/test_support.h"
#include "tools/sample_log.h"

namespace velmora4 {
namespace {

// A path as JSON writes it: in quotes, a Windows path's backslashes escaped.
std::string jsonString(const std::string& path) {
  std::string json = "\"";
  for (const char c : path) json += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return json + "\"";
}

struct Decoded {
  int status;
  std::string out;
  std::string err;
};

Decoded decode(std::vector<std::string> args) {
  std::string error;
  args.insert(args.begin(), {"-o", "-"});
  auto options = parseDecodeArguments(args, error);
  if (!options) return {2, {}, error};
  std::ostringstream out, err;
  const int status = runDecodeCommand(*options, ".", out, err);
  return {status, out.str(), err.str()};
}

class MergedStations : public ::testing::Test {
 protected:
  // Three stations over one pass of 60 frames: the first hears its start, the last its end,
  // the middle one most of it with one byte flipped on the way; clocks 2 s ahead and behind.
  MergedStations()
      : logs(sample::generateStations(7, 60'000, 60,
                                      {{.from = 0, .to = 40, .lost = {5, 20}, .damaged = {12}},
                                       {.from = 10, .to = 60, .lost = {30}, .flipped = {25}, .clockOffsetMs = 2000},
                                       {.from = 30, .to = 60, .damaged = {45}, .clockOffsetMs = -2000}})) {
    for (std::size_t s = 0; s < logs.logs.size(); ++s) {
      paths.push_back(dir.file(std::string(1, static_cast<char>('a' + s)) + ".kss"));
      test::writeFile(paths.back(), logs.logs[s]);
    }
  }
  [[nodiscard]] std::vector<std::string> with(std::vector<std::string> args) const {
    args.insert(args.end(), paths.begin(), paths.end());
    return args;
  }
  test::TempDir dir;
  DecodingState state;
  sample::StationsLogs logs;
  std::vector<std::string> paths;
};

TEST_F(MergedStations, TheMergedRunIsTheDistinctFramesInTimeOrder) {
  const Decoded run = decode(with({"--merge"}));
  ASSERT_EQ(run.status, 0) << run.err;
  std::ostringstream want;
  writeCsv(want, catalogueCaptions(), logs.merged, ".");
  EXPECT_EQ(run.out, want.str());
  ASSERT_EQ(logs.merged.size(), 60u - 1 + 1);  // frame 5 went unheard intact; 25 twice, once flipped

  // Each file's share, as the plan made it.
  std::string told;
  for (std::size_t s = 0; s < paths.size(); ++s) {
    std::size_t frames = 0, only = 0;
    for (const sample::MergedFrame& f : logs.frames) {
      const bool heard = std::find(f.heardBy.begin(), f.heardBy.end(), s) != f.heardBy.end();
      frames += heard ? 1 : 0;
      only += heard && f.heardBy.size() == 1 ? 1 : 0;
    }
    const std::size_t kept = static_cast<std::size_t>(
        std::count_if(logs.frames.begin(), logs.frames.end(), [&](const auto& f) { return f.station == s; }));
    told += "velmora4-decode: " + paths[s] + ": " + std::to_string(frames) + " frames, " + std::to_string(only) +
            " only it heard, " + std::to_string(frames - kept) + " duplicates of another file\n";
  }
  told += "velmora4-decode: 1 pair of copies differ in one or two bytes; both of each are kept\n";
  EXPECT_NE(run.err.find(told), std::string::npos) << run.err << "\nwanted:\n" << told;

  // Without the merge, the same files are the run they always were: each frame as often as heard.
  const Decoded plain = decode({paths[0], paths[1], paths[2]});
  std::string concatenated;
  for (const std::string& path : paths) concatenated += decode({path}).out.substr(want.str().find('\n') + 1);
  EXPECT_EQ(plain.out, want.str().substr(0, want.str().find('\n') + 1) + concatenated);
}

TEST_F(MergedStations, OutputsTellWhoHeardEachFrame) {
  const Decoded lines = decode(with({"--merge", "--format", "jsonl"}));
  ASSERT_EQ(lines.status, 0) << lines.err;
  std::istringstream in(lines.out);
  std::string line;
  for (const sample::MergedFrame& f : logs.frames) {
    ASSERT_TRUE(std::getline(in, line));
    std::string names;  // in the run's order
    std::vector<std::size_t> stations = f.heardBy;
    std::sort(stations.begin(), stations.end());
    for (const std::size_t s : stations) names += (names.empty() ? "" : ",") + jsonString(paths[s]);
    EXPECT_TRUE(line.ends_with(",\"heard_by\":[" + names + "]}")) << f.sent << ": " << line;
  }
  const Decoded points = decode(with({"--merge", "--format", "influx"}));
  ASSERT_EQ(points.status, 0) << points.err;
  EXPECT_TRUE(points.out.starts_with("velmora4,heard_by=1,seq=0,source=")) << points.out.substr(0, 80);
  EXPECT_NE(points.out.find("velmora4,heard_by=2,"), std::string::npos);

  // --verbose names the differing copies by file and offset.
  const Decoded verbose = decode(with({"--merge", "--verbose"}));
  EXPECT_NE(verbose.err.find(paths[0] + ":"), std::string::npos);
  EXPECT_NE(verbose.err.find(" and " + paths[1] + ":"), std::string::npos);
  EXPECT_NE(verbose.err.find(": 1 byte differs\n"), std::string::npos) << verbose.err;
}

TEST_F(MergedStations, ThePassTableOfTheMergedRunCountsEveryStation) {
  const Decoded run = decode(with({"--merge", "--passes", "--format", "jsonl"}));
  ASSERT_EQ(run.status, 0) << run.err;
  // Frames nobody heard intact between the first and the last: only 5 (12 and 45 were heard
  // elsewhere, 20 and 30 too).
  const std::string start = std::to_string(sample::kPassEpochMs + 60'000);
  // The last frame's earliest copy is the slow clock's, 2 s before the satellite's time.
  const std::string end = std::to_string(sample::kPassEpochMs + 60'000 + 59 * 10'000 - 2000);
  EXPECT_EQ(run.out, "{\"pass\":1,\"start\":" + start + ",\"end\":" + end + ",\"seconds\":588.000,\"frames\":" +
                         std::to_string(logs.merged.size()) + ",\"damaged\":" + std::to_string(logs.damaged) +
                         ",\"duplicates\":" + std::to_string(logs.duplicates) +
                         ",\"median_spacing\":10.000,\"longest_silence\":20.000,\"missed_est\":1}\n");
}

// Copies of a frame chain: each within the window of the one before is the same frame.
TEST_F(MergedStations, CopiesChainAcrossTheWindow) {
  const sample::StationsLogs one = sample::generateStations(9, 0, 1, {{}, {.clockOffsetMs = 25'000}, {.clockOffsetMs = 50'000}});
  std::vector<std::string> chain;
  for (std::size_t s = 0; s < 3; ++s) {
    chain.push_back(dir.file("chain" + std::to_string(s) + ".kss"));
    test::writeFile(chain.back(), one.logs[s]);
  }
  const Decoded run = decode({"--merge", "--format", "jsonl", chain[0], chain[1], chain[2]});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1);
  EXPECT_TRUE(run.out.ends_with("\"heard_by\":[" + jsonString(chain[0]) + "," + jsonString(chain[1]) + "," +
                                jsonString(chain[2]) + "]}\n"))
      << run.out;
}

// A frame damaged several times over is one damaged frame; a file of damage alone costs no
// memory in the merge.
TEST_F(MergedStations, DamageCountsFramesNotFlaws) {
  test::Bytes damaged;
  sample::appendFrame(damaged, sample::stampFrame("04.02.2016 12:01:05.000 UTC"));
  const std::vector<std::uint8_t> frame = sample::telemetryFrame({});
  damaged.push_back(kFend);
  damaged.insert(damaged.end(), frame.begin(), frame.begin() + 50);
  for (const std::uint8_t b : {0x41, 0x42, 0x43}) damaged.insert(damaged.end(), {kFesc, b});  // three broken escapes
  damaged.insert(damaged.end(), frame.begin() + 50, frame.end());
  damaged.push_back(kFend);
  for (int k = 0; k < 100'000; ++k) damaged.insert(damaged.end(), {0x41, kFend});  // short frames
  test::writeFile(dir.file("damaged.kss"), damaged);
  for (const bool merged : {false, true}) {
    std::vector<std::string> args = {"--passes", "--format", "jsonl", paths[0], dir.file("damaged.kss")};
    if (merged) args.insert(args.begin(), "--merge");
    const Decoded run = decode(args);
    ASSERT_EQ(run.status, 0) << run.err;
    std::uint64_t damage = 0;  // over the passes: the first station's one, and the file's
    for (std::size_t at = run.out.find("\"damaged\":"); at != std::string::npos; at = run.out.find("\"damaged\":", at + 1)) {
      damage += std::stoull(run.out.substr(at + 10));
    }
    EXPECT_EQ(damage, 1u + 1u + 100'000u) << (merged ? "merged: " : "") << run.out;
  }
}

// The pairing is a matching: each copy in one file pairs with at most one frame of another, and
// equal runs of a frame pair one to one, however many copies lie in the window.
struct Heard {
  std::optional<std::int64_t> ms;  // the stamp before it, after the pass's epoch; none: no stamp
  int frame;                       // which frame: equal numbers, equal bytes
  int flipped = 0;                 // a near copy: one byte differs
};
using StationLog = std::vector<Heard>;

test::Bytes logOf(const StationLog& heard) {
  test::Bytes log;
  std::optional<std::int64_t> stamped;
  for (const Heard& h : heard) {
    if (h.ms && h.ms != stamped) sample::appendFrame(log, sample::stampFrame(stampTextOf(sample::kPassEpochMs + *h.ms)));
    stamped = h.ms;
    sample::RawTelemetry raw;
    raw.reading(Field::Batt1Voltage) = h.frame;
    std::vector<std::uint8_t> frame = sample::telemetryFrame(raw);
    if (h.flipped != 0) frame[60] ^= static_cast<std::uint8_t>(h.flipped);
    sample::appendFrame(log, frame);
  }
  return log;
}

StationLog repeated(int frame, std::size_t times, std::optional<std::int64_t> ms, std::int64_t stepMs = 0) {
  StationLog log;
  for (std::size_t k = 0; k < times; ++k) log.push_back({ms ? std::optional(*ms + static_cast<std::int64_t>(k) * stepMs) : std::nullopt, frame});
  return log;
}

StationLog joined(std::initializer_list<StationLog> parts) {
  StationLog log;
  for (const StationLog& p : parts) log.insert(log.end(), p.begin(), p.end());
  return log;
}

TEST(StationMatching, EachCopyPairsWithAtMostOneOfAnotherFile) {
  struct Case {
    const char* what;
    std::vector<StationLog> stations;
    std::size_t records;
    std::vector<std::uint64_t> onlyHere;
  };
  const StationLog stampless = {{std::nullopt, 1}, {std::nullopt, 2}, {std::nullopt, 3}, {std::nullopt, 2}, {std::nullopt, 5}};
  const std::vector<Case> cases = {
      {"one frame 1000 times under one stamp", {repeated(7, 1000, 0), repeated(7, 1000, 0)}, 1000, {0, 0}},
      {"20 000 equal frames 10 ms apart", {repeated(7, 20'000, 0, 10), repeated(7, 20'000, 0, 10)}, 20'000, {0, 0}},
      {"unequal runs: the longer one's extra copies are its own", {repeated(7, 3, 0), repeated(7, 5, 0)}, 5, {0, 2}},
      {"logs without stamps, matched by their order", {stampless, stampless}, 5, {0, 0}},
      {"one without stamps heard less", {stampless, {{std::nullopt, 2}, {std::nullopt, 5}}}, 5, {3, 0}},
      // A frame repeated every 10 s, the second clock 25 s ahead and its first copy lost; a near
      // copy of it beside, and a frame of its own.
      {"repeats, near copies and clocks apart",
       {joined({repeated(7, 4, 0, 10'000), {{40'000, 7, 1}}}),
        joined({repeated(7, 3, 35'000, 10'000), {{65'000, 7, 1}, {66'000, 9}}})},
       4 + 1 + 1, {1, 1}},
      {"three stations, one of them twice as often",
       {repeated(7, 10, 0, 1000), repeated(7, 20, 500, 500), repeated(7, 10, 2000, 1000)}, 20, {0, 10, 0}},
  };
  for (const Case& c : cases) {
    DecodingState state;
    StationMerge merge(c.stations.size());
    std::size_t frames = 0;
    for (std::uint32_t s = 0; s < c.stations.size(); ++s) {
      (void)decodeLogBytes(state, logOf(c.stations[s]), {.sink = &merge.sinkFor(s)});
      frames += c.stations[s].size();
    }
    ASSERT_TRUE(merge.finish()) << c.what;
    EXPECT_EQ(merge.recordCount(), c.records) << c.what;
    std::uint64_t duplicates = 0;
    for (std::size_t s = 0; s < c.stations.size(); ++s) {
      EXPECT_EQ(merge.stations()[s].frames, c.stations[s].size()) << c.what;
      EXPECT_EQ(merge.stations()[s].onlyHere, c.onlyHere[s]) << c.what << ", station " << s;
      duplicates += merge.stations()[s].duplicates;
    }
    EXPECT_EQ(duplicates, frames - c.records) << c.what;
    // Each record is heard at most once by each file.
    std::size_t replayed = 0;
    (void)merge.replay(nullptr, [&](const std::vector<std::uint32_t>& heardBy) {
      ++replayed;
      EXPECT_EQ(std::adjacent_find(heardBy.begin(), heardBy.end()), heardBy.end()) << c.what;
    });
    EXPECT_EQ(replayed, c.records) << c.what;
  }
}

// A merge asks now and then whether to go on, so that a window can close in the middle of it.
TEST_F(MergedStations, AMergeStopsWhenAskedTo) {
  const sample::StationsLogs big = sample::generateStations(3, 0, 20'000, {{}, {.clockOffsetMs = 1000}});
  velmora4::StationMerge merge(2);
  for (std::uint32_t s = 0; s < 2; ++s) {
    const FileOutcome out = decodeLogBytes(state, big.logs[s], {.sink = &merge.sinkFor(s)});
    ASSERT_EQ(out.counts.telemetryFrames, 20'000u);
  }
  int asked = 0;
  EXPECT_FALSE(merge.finish([&] { return ++asked < 3; }));
  EXPECT_EQ(asked, 3);
  ASSERT_TRUE(merge.finish([&] { return true; }));
  EXPECT_EQ(merge.recordCount(), 20'000u);
  asked = 0;
  TableSink table(state);
  (void)merge.replay(&table, {}, nullptr, [&] { return ++asked < 2; });
  EXPECT_EQ(state.recordCount, static_cast<int>(velmora4::StationMerge::kFramesBetweenLooks));
}

// The same file named twice is one station heard once.
TEST_F(MergedStations, AFileGivenTwiceIsReadOnce) {
  std::filesystem::create_hard_link(paths[0], dir.file("again.kss"));  // links of every kind are one file
  const Decoded twice = decode({"--merge", paths[0], dir.file("again.kss"), paths[1]});
  const Decoded once = decode({"--merge", paths[0], paths[1]});
  ASSERT_EQ(twice.status, 0) << twice.err;
  EXPECT_EQ(twice.out, once.out);
  EXPECT_NE(twice.err.find(dir.file("again.kss") + " is " + paths[0] + " again: it is read once\n"), std::string::npos)
      << twice.err;
}

}  // namespace
}  // namespace velmora4
