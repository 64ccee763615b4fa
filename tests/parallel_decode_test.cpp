// SPDX-License-Identifier: GPL-3.0-or-later
// A file decoded in pieces on several threads gives what one pass gives: the same records with
// the same stamps in the same order, the same counts and the same warnings, wherever the cuts
// fall (inside escapes, stamp frames, long frames, noise).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <new>
#include <random>

#include "decoder/kiss_decoder.h"
#include "io/input_file.h"
#include "run/parallel_decode.h"
#include "tests/test_support.h"
#include "tools/sample_log.h"

namespace velmora4 {
namespace {

using test::Bytes;

// Writes each record as "stamp|source|values" so stamps and sources are compared too.
class RecordText final : public RecordSink {
 public:
  explicit RecordText(std::string& text) : text_(text) {}
  TelemetryRecord* nextRecord() override { return &record_; }
  void recordDone() override {
    text_ += record_.stamp + '|' + record_.source + '|';
    text_.append(reinterpret_cast<const char*>(record_.values.data()), sizeof record_.values);
    text_ += '\n';
  }

 private:
  std::string& text_;
  TelemetryRecord record_;
};

struct Decoded {
  std::string text;
  FileOutcome outcome;
};

Decoded inOnePass(const std::string& path) {
  Decoded d;
  DecodingState state;
  RecordText sink(d.text);
  d.outcome = DecodeLogFile(state, path, {&sink, {}});
  return d;
}

Decoded inPieces(const std::string& path, std::size_t pieceSize, unsigned threads) {
  Decoded d;
  const InputFile input(path);
  const std::uint64_t size = input.regularFileSize().value_or(0);
  d.outcome = decodeFileInPieces(
      input, size, [](std::string& text) { return std::make_unique<RecordText>(text); },
      [&](std::string_view text) {
        d.text += text;
        return true;
      },
      {.threads = threads, .pieceSize = pieceSize});
  return d;
}

void expectSame(const Decoded& want, const Decoded& got, const std::string& what) {
  EXPECT_TRUE(got.text == want.text) << what;
  EXPECT_EQ(got.outcome.error, "") << what;
  EXPECT_EQ(got.outcome.bytesRead, want.outcome.bytesRead) << what;
  EXPECT_EQ(got.outcome.noiseBytes, want.outcome.noiseBytes) << what;
  const DecodeCounts& a = want.outcome.counts;
  const DecodeCounts& b = got.outcome.counts;
  EXPECT_EQ(std::tie(a.telemetryFrames, a.stampFrames, a.framesCutOff, a.shortFrames, a.brokenEscapes, a.oversizedFrames),
            std::tie(b.telemetryFrames, b.stampFrames, b.framesCutOff, b.shortFrames, b.brokenEscapes, b.oversizedFrames))
      << what;
  ASSERT_EQ(got.outcome.warnings.size(), want.outcome.warnings.size()) << what;
  for (std::size_t i = 0; i < want.outcome.warnings.size(); ++i) {
    EXPECT_EQ(got.outcome.warnings[i].problem, want.outcome.warnings[i].problem) << what << " warning " << i;
    EXPECT_EQ(got.outcome.warnings[i].offset, want.outcome.warnings[i].offset) << what << " warning " << i;
  }
}

TEST(Pieces, EveryCutGivesWhatOnePassGives) {
  test::TempDir dir;
  std::mt19937 random(11);
  Bytes noise(300);
  for (auto& b : noise) b = static_cast<std::uint8_t>(random() % 0xC0);  // no FEND in it
  Bytes longFrame = test::telemetryFrameOfLength(3000);
  longFrame[700] = 0xC0;  // escaped inside the frame
  const auto generated = [](std::uint64_t seed, std::size_t stampEvery, bool shared) {
    return sample::generate({.seed = seed, .telemetryFrames = 400, .stampEvery = stampEvery, .sharedFends = shared}).bytes;
  };
  const struct {
    const char* name;
    Bytes bytes;
  } logs[] = {
      {"stamps-often.kss", generated(1, 2, false)},
      {"stamps-rare-shared-fends.kss", generated(2, 97, true)},
      {"no-stamps.kss", generated(3, 0, false)},
      {"damaged.kss",
       test::concat({noise, generated(4, 5, false), test::bytes({0xC0, 0x09, 'n', 'o', 0xC0}),  // a stamp without UTC
                     test::kissFrame(longFrame), test::bytes({0xC0, 0x00, 0xDB, 0x41, 0xC0, 0xDB, 0xC0}),
                     test::bytes({0xC0, 0xC0, 0xC0}), generated(5, 3, true), test::bytes({0xC0, 0x00, 0x01})})},
      {"one-fend.kss", test::bytes({0xC0})},
      {"no-fend.kss", noise},
  };
  for (const auto& log : logs) {
    const std::string path = dir.file(log.name);
    test::writeFile(path, log.bytes);
    const Decoded want = inOnePass(path);
    for (const std::size_t pieceSize : {std::size_t{7}, std::size_t{113}, std::size_t{4096}, std::size_t{1} << 20}) {
      for (const unsigned threads : {1u, 3u}) {
        expectSame(want, inPieces(path, pieceSize, threads),
                   std::string(log.name) + " in pieces of " + std::to_string(pieceSize) + " on " +
                       std::to_string(threads) + " threads");
      }
    }
  }
}

// A stamp frame's marker byte may come after a broken escape (FESC 09 decodes to 09), so the
// byte after its FEND is not the marker; the pieces after it must still take its stamp.
TEST(Pieces, AStampFrameOpenedByAnEscapeReachesLaterPieces) {
  test::TempDir dir;
  const Bytes before = sample::generate({.seed = 6, .telemetryFrames = 45, .stampEvery = 0}).bytes;
  const Bytes after = sample::generate({.seed = 7, .telemetryFrames = 30, .stampEvery = 0}).bytes;
  const std::string early = "01.01.2020 00:00:00.000 UTC";
  const std::string late = "29.02.2016 11:11:11.111 UTC";
  const auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
  const struct {
    const char* name;
    Bytes opening;  // what comes between the stamp frame's FEND and its text
  } cases[] = {
      {"FESC 09", test::bytes({0xDB, 0x09})},
      {"FESC FESC 09", test::bytes({0xDB, 0xDB, 0x09})},
      {"many FESC then 09", Bytes(300, 0xDB)},
  };
  for (const auto& c : cases) {
    Bytes opening = c.opening;
    if (opening.back() != 0x09) opening.push_back(0x09);
    const Bytes log = test::concat({test::kissFrame(sample::stampFrame(early)), before,
                                    test::concat({test::bytes({0xC0}), opening, text(late), test::bytes({0xC0})}),
                                    after});
    const std::string path = dir.file("escaped-stamp.kss");
    test::writeFile(path, log);
    const Decoded want = inOnePass(path);
    ASSERT_NE(want.text.find(late + "|"), std::string::npos) << c.name << ": one pass takes the late stamp";
    for (const std::size_t pieceSize : {std::size_t{1}, std::size_t{7}, std::size_t{113}, std::size_t{1000}}) {
      for (const unsigned threads : {1u, 3u}) {
        expectSame(want, inPieces(path, pieceSize, threads),
                   std::string(c.name) + " in pieces of " + std::to_string(pieceSize) + " on " +
                       std::to_string(threads) + " threads");
      }
    }
  }
}

TEST(Pieces, AWriterThatFailsStopsTheRun) {
  test::TempDir dir;
  const std::string path = dir.file("log.kss");
  test::writeFile(path, sample::generate({.seed = 9, .telemetryFrames = 2000}).bytes);
  const InputFile input(path);
  const std::uint64_t size = input.regularFileSize().value_or(0);
  int writes = 0;
  const FileOutcome outcome = decodeFileInPieces(
      input, size, [](std::string& text) { return std::make_unique<RecordText>(text); },
      [&](std::string_view) { return ++writes < 3; }, {.threads = 2, .pieceSize = 1000});
  EXPECT_TRUE(outcome.stopped);
  EXPECT_EQ(writes, 3);
}

// Memory that runs out on a worker (a piece's text cannot grow) ends the run with the same
// std::bad_alloc on the calling thread, for the program to tell: not with the process ended.
TEST(Pieces, MemoryThatRunsOutOnAWorkerIsThrownOnTheCallingThread) {
  test::TempDir dir;
  const std::string path = dir.file("log.kss");
  test::writeFile(path, sample::generate({.seed = 9, .telemetryFrames = 2000}).bytes);
  const InputFile input(path);
  const std::uint64_t size = input.regularFileSize().value_or(0);
  std::atomic<int> sinks = 0;
  const auto failingOnThird = [&](std::string& text) -> std::unique_ptr<RecordSink> {
    if (++sinks == 3) throw std::bad_alloc();
    return std::make_unique<RecordText>(text);
  };
  for (const unsigned threads : {1u, 2u, 4u}) {
    sinks = 0;
    EXPECT_THROW((void)decodeFileInPieces(
                     input, size, failingOnThird, [](std::string_view) { return true; },
                     {.threads = threads, .pieceSize = 1000}),
                 std::bad_alloc)
        << threads << " threads";
  }
}

}  // namespace
}  // namespace velmora4
