// SPDX-License-Identifier: GPL-3.0-or-later
// De-framing, escapes, frame kinds, time stamps, capacity and the field layout of the decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <tuple>

#include "run/decode_summary.h"
#include "decoder/field_catalogue.h"
#include "toolkit/field_readers.h"
#include "decoder/kiss_decoder.h"
#include "decoder/kiss_frame_count.h"
#include "tests/test_support.h"
#include "tools/sample_log.h"

namespace velmora4 {
namespace {

using test::Bytes;
using test::bytes;
using test::concat;
using test::kissFrame;
using test::telemetryFrameOfLength;

// Forwards to decodeLogBytes with default options unless given; the state is taken by reference,
// so records, the frame buffer and the record count carry over between calls on the same state,
// and the Run and Stamps tests rely on that.
FileOutcome decode(DecodingState& state, const Bytes& log, const DecodeOptions& options = {}) {
  return decodeLogBytes(state, log, options);
}

// A full telemetry frame of 111 own bytes, the layout length; FrameKinds shows that 110 own bytes
// already make a short frame.
const Bytes kTelemetry = telemetryFrameOfLength(111);

TEST(Escapes, PairsBecomeTheirBytesAndStrayTransposesStandForThemselves) {
  DecodingState s;
  // The FESC TFEND pair at offsets 3 and 4 becomes one 0xC0, so the own bytes are 00 41 C0 42.
  decode(s, bytes({0xC0, 0x00, 0x41, 0xDB, 0xDC, 0x42, 0xC0}));
  // frameLength is one more than the own bytes because the buffer is read from index 1: four own
  // bytes give 5.
  EXPECT_EQ(s.frameLength, 5);
  EXPECT_EQ(Bytes(s.FrameBuffer.begin() + 1, s.FrameBuffer.begin() + 6), bytes({0x00, 0x41, 0xC0, 0x42, 0xC0}));

  // FESC TFESC becomes 0xDB; the 0xDC and 0xDD after it follow no FESC and stay as they are,
  // giving 01 DB DC DD.
  decode(s, bytes({0xC0, 0x01, 0xDB, 0xDD, 0xDC, 0xDD, 0xC0}));
  EXPECT_EQ(s.frameLength, 5);
  EXPECT_EQ(Bytes(s.FrameBuffer.begin() + 1, s.FrameBuffer.begin() + 5), bytes({0x01, 0xDB, 0xDC, 0xDD}));
  // The escape state is clear again once the closing FEND is read, so nothing leaks into the next
  // frame.
  EXPECT_FALSE(s.escapePending);
}

TEST(Escapes, BrokenSequencesDropTheFescAndAreCounted) {
  struct Case {
    const char* name;
    Bytes log;
    Bytes expected;  // own bytes of the last frame
    std::uint64_t broken;
  };
  // In the second case the first FESC is broken by the FESC after it, and that second FESC with
  // its TFEND gives 0xC0. In the last case, 01 FESC is closed by a FEND, an empty frame follows,
  // and the next frame's leading 0xDC follows no FESC.
  const Case cases[] = {
      {"FESC then other byte", bytes({0xC0, 0x01, 0xDB, 0x41, 0x42, 0xC0}), bytes({0x01, 0x41, 0x42}), 1},
      {"FESC FESC TFEND", bytes({0xC0, 0x01, 0xDB, 0xDB, 0xDC, 0xC0}), bytes({0x01, 0xC0}), 1},
      {"FESC before closing FEND", bytes({0xC0, 0x01, 0x02, 0xDB, 0xC0}), bytes({0x01, 0x02}), 1},
      // The escape never crosses a frame boundary: the TFEND of the next frame is itself.
      {"escape state reset per frame", bytes({0xC0, 0x01, 0xDB, 0xC0, 0xC0, 0xDC, 0x05, 0xC0}), bytes({0xDC, 0x05}), 1},
  };
  for (const auto& c : cases) {
    DecodingState s;
    const FileOutcome out = decode(s, c.log);
    EXPECT_EQ(out.counts.brokenEscapes, c.broken) << c.name;
    ASSERT_FALSE(out.warnings.empty()) << c.name;
    // The warning's offset indexes the raw log, so it lands on the FESC that was dropped and not
    // on a de-escaped position.
    EXPECT_EQ(c.log[out.warnings[0].offset], kFesc) << c.name;  // the warning points at the FESC
    // The same rule as above: own bytes plus one, e.g. 01 41 42 gives 4.
    EXPECT_EQ(s.frameLength, static_cast<int>(c.expected.size()) + 1) << c.name;
    EXPECT_EQ(Bytes(s.FrameBuffer.begin() + 1, s.FrameBuffer.begin() + 1 + static_cast<long>(c.expected.size())), c.expected)
        << c.name;
  }
}

// What the decoder passes over stays at hand with its bytes as it read them (escapes undone),
// in file order; a frame warned of twice is listed twice, as --verbose tells it twice.
TEST(PassedOver, FramesAndNoiseKeepTheirBytesAndOffsets) {
  const Bytes log = bytes({'h', 'i',                            // noise, offsets 0-1
                           0xC0, 0x00, 0x41, 0xDB, 0xDC, 0xC0,  // short, with an escaped FEND
                           0x01, 0xDB, 0x41, 0x42, 0xC0,        // a broken escape at 9, and short
                           0x00, 0x51});                        // cut off by the end
  DecodingState s;
  const FileOutcome out = decode(s, log);
  // Entries follow the order in which they are found. The broken escape at 9 is met while the
  // frame opened by the FEND at 7 is read, so it comes before that frame's short-frame entry,
  // which is made at its closing FEND. The FEND at 7 both closes the first frame and opens the
  // second. Lengths count own bytes after escapes: 00 41 DB DC gives 3.
  const std::vector<PassedOverFrame> want{
      {FrameProblem::Noise, 0, 2, bytes({'h', 'i'})},
      {FrameProblem::ShortFrame, 2, 3, bytes({0x00, 0x41, 0xC0}), std::nullopt, 2},
      {FrameProblem::BrokenEscape, 9, 3, bytes({0x01, 0x41, 0x42}), std::nullopt, 7},  // of the frame at 7
      {FrameProblem::ShortFrame, 7, 3, bytes({0x01, 0x41, 0x42}), std::nullopt, 7},
      {FrameProblem::CutOff, 12, 2, bytes({0x00, 0x51}), std::nullopt, 12},
  };
  EXPECT_EQ(out.passedOver, want);
}

TEST(PassedOver, TheListAndEachFramesBytesAreBounded) {
  // 600 bytes of 0x55 before the first FEND make one noise entry, whose length exceeds what it
  // keeps of its bytes.
  Bytes log(600, 0x55);  // noise longer than what is kept of it
  for (int i = 0; i < 70; ++i) log = concat({log, kissFrame(bytes({0x00, static_cast<std::uint8_t>(i)}))});
  DecodingState s;
  const FileOutcome out = decode(s, log);
  // One noise entry plus 70 short frames is more than the list holds. The last kept frame is
  // number 62, so with the noise first the list stops at 64 entries.
  ASSERT_EQ(out.passedOver.size(), FileOutcome::kMaxPassedOver);
  EXPECT_EQ(out.passedOver[0].length, 600u);
  EXPECT_EQ(out.passedOver[0].bytes, Bytes(PassedOverFrame::kKeptBytes, 0x55));
  EXPECT_EQ(out.passedOver.back().bytes, bytes({0x00, 62}));
  // The counts are not bounded by the list: all 70 short frames are counted.
  EXPECT_EQ(out.counts.shortFrames, 70u);

  // A cut-off frame longer than the frame buffer keeps its first 512 bytes.
  const Bytes longFrame = telemetryFrameOfLength(700);
  // The same state is reused, yet passedOver belongs to this call's outcome alone. A FEND, then
  // 700 own bytes with no closing FEND, makes one cut-off frame.
  const FileOutcome cut = decode(s, concat({bytes({0xC0}), longFrame}));
  ASSERT_EQ(cut.passedOver.size(), 1u);
  EXPECT_EQ(cut.passedOver[0].length, 700u);
  EXPECT_EQ(cut.passedOver[0].bytes, Bytes(longFrame.begin(), longFrame.begin() + 512));
}

TEST(Framing, EveryFendEndsOneFrameAndBeginsTheNext) {
  const Bytes a = kissFrame(kTelemetry);
  const Bytes b = kissFrame(telemetryFrameOfLength(111, 0x22));
  // Dropping b's opening FEND makes a's closing FEND serve as b's opening one.
  Bytes sharedFend = a;
  sharedFend.insert(sharedFend.end(), b.begin() + 1, b.end());
  struct Case {
    const char* name;
    Bytes log;
    int records;
    std::uint64_t cutOff;
  };
  // The expected counts show that an empty frame between two FENDs is neither a record nor cut
  // off, and that bytes with no FEND are all noise. A lone FEND at the very end opens nothing that
  // counts as cut off, while b missing only its closing FEND does.
  const Case cases[] = {
      {"two FENDs between frames", concat({a, b}), 2, 0},
      {"one FEND between frames", sharedFend, 2, 0},
      {"junk before the first FEND", concat({bytes({0x41, 0x42, 0x09, 0x09}), a}), 1, 0},
      {"file begins FEND FEND", concat({bytes({0xC0}), a}), 1, 0},
      {"empty frames only", bytes({0xC0, 0xC0, 0xC0, 0xC0}), 0, 0},
      {"no FEND at all", kTelemetry, 0, 0},
      {"last frame cut off", concat({a, Bytes(b.begin(), b.end() - 1)}), 1, 1},
      {"lone FEND at the end", concat({a, bytes({0xC0})}), 1, 0},
  };
  for (const auto& c : cases) {
    DecodingState s;
    const FileOutcome out = decode(s, c.log);
    EXPECT_EQ(s.recordCount, c.records) << c.name;
    EXPECT_EQ(out.counts.framesCutOff, c.cutOff) << c.name;
  }
}

TEST(Framing, FrameClosedByTheFilesLastByteIsAccepted) {
  DecodingState s;
  // The closing FEND is the last byte of the log, and the frame still yields a record instead of
  // being left open.
  decode(s, kissFrame(kTelemetry));
  EXPECT_EQ(s.recordCount, 1);
  EXPECT_EQ(s.record(1).source, "ABCDEFG");
}

TEST(FrameKinds, TelemetryNeedsAllLayoutBytesOfItsOwn) {
  DecodingState s;
  // A full frame leaves its bytes behind; a short one after it must not turn them into a record.
  const FileOutcome out = decode(s, concat({kissFrame(kTelemetry), kissFrame(telemetryFrameOfLength(110)),
                                            kissFrame(bytes({0x00, 0x01})), kissFrame(telemetryFrameOfLength(9))}));
  EXPECT_EQ(s.recordCount, 1);
  EXPECT_EQ(out.counts.shortFrames, 3u);
  // Another kind of frame (marker missing) is no fault.
  Bytes other = kTelemetry;
  // Index 8 is position 9 of the 1-based frame; changing it makes a 111-byte frame of another
  // kind, which gives no record and no short-frame count.
  other[8] = 0x07;
  EXPECT_EQ(decode(s, kissFrame(other)).counts.shortFrames, 0u);
}

TEST(FrameKinds, MarkerNineAtPositionOneIsAlwaysAStamp) {
  DecodingState s;
  Bytes f = kTelemetry;
  // Position 1 set to 9 makes a stamp frame even though the rest is a full telemetry layout.
  f[0] = 9;
  const FileOutcome out = decode(s, kissFrame(f));
  EXPECT_EQ(s.recordCount, 0);
  EXPECT_EQ(out.counts.stampFrames, 1u);
}

TEST(FrameKinds, LongFrameDecodesFromItsFirst512Bytes) {
  DecodingState s;
  Bytes f = telemetryFrameOfLength(700);
  // Positions 12 and 13 hold 0x2710 little-endian, which is 10000, and field 0 is scaled by 1/100
  // to 100.0.
  f[11] = 0x10;
  f[12] = 0x27;
  const FileOutcome out = decode(s, kissFrame(f));
  ASSERT_EQ(s.recordCount, 1);
  EXPECT_EQ(s.record(1).values[0], 100.0);
  EXPECT_EQ(out.counts.oversizedFrames, 1u);
  // frameLength still counts all 700 own bytes plus one, though only the first 512 are decoded.
  EXPECT_EQ(s.frameLength, 701);
}

// Wraps stamp text in a stamp frame and frames it.
Bytes stamp(std::string_view text) { return kissFrame(sample::stampFrame(text)); }

TEST(Stamps, LatestCountingStampOfTheSameFile) {
  DecodingState s;
  decode(s, concat({kissFrame(kTelemetry), stamp("12:00:00 UTC"), kissFrame(kTelemetry),
                    stamp("12:00:10 utc"), kissFrame(kTelemetry), stamp("UTC 12:00:20"), kissFrame(kTelemetry)}));
  ASSERT_EQ(s.recordCount, 4);
  // A record before any stamp frame gets the empty stamp.
  EXPECT_EQ(s.record(1).stamp, "");
  // The stored stamp is the text behind a tab: 1 tab plus 12 characters makes 13.
  EXPECT_EQ(s.record(2).stamp, "\t12:00:00 UTC");
  EXPECT_EQ(s.record(2).stamp.size(), 13u);
  // The match on UTC is case-sensitive, and a stamp frame that fails it clears the current stamp
  // instead of keeping the old one.
  EXPECT_EQ(s.record(3).stamp, "");  // lower-case utc does not count and empties the stamp
  // UTC may lead the text; it need not end it.
  EXPECT_EQ(s.record(4).stamp, "\tUTC 12:00:20");

  // A stamp never carries over into the next file.
  decode(s, kissFrame(kTelemetry));
  EXPECT_EQ(s.record(5).stamp, "");
}

// A streaming sink hands out one record again and again; each frame must still bring its own
// stamp and source, also when a stamp frame empties the stamp.
TEST(Stamps, ASinkThatReusesOneRecordSeesEachFramesStamp) {
  class ReusingSink final : public RecordSink {
   public:
    // Hands out the same record every time, so any field the decoder does not set anew would show
    // the previous frame's value.
    TelemetryRecord* nextRecord() override { return &record_; }
    // Copies stamp and source when each record is done, before the next frame overwrites them.
    void recordDone() override { seen.push_back({record_.stamp, record_.source}); }
    std::vector<std::pair<std::string, std::string>> seen;

   private:
    TelemetryRecord record_;
  };
  Bytes other = kTelemetry;
  // Index 1 changed gives this frame a source that differs from the others.
  other[1] = 'X';
  const Bytes log = concat({kissFrame(kTelemetry), stamp("12:00:00 UTC"), kissFrame(kTelemetry), kissFrame(other),
                            stamp("12:00:10 utc"), kissFrame(kTelemetry), stamp("UTC 12:00:20"), kissFrame(kTelemetry)});
  DecodingState table;
  decode(table, log);
  ReusingSink sink;
  DecodingState unused;
  // The options carry the sink first, so records go to it and not into unused's table.
  decodeLogBytes(unused, log, {&sink, {}});
  // Five telemetry frames give five records; the three stamp frames give none.
  ASSERT_EQ(sink.seen.size(), 5u);
  for (int n = 1; n <= 5; ++n) {
    EXPECT_EQ(sink.seen[static_cast<std::size_t>(n - 1)].first, table.record(n).stamp) << n;
    EXPECT_EQ(sink.seen[static_cast<std::size_t>(n - 1)].second, table.record(n).source) << n;
  }
}

TEST(Stamps, BytesBecomeLatin1CharactersAndLongStampsStopAt512) {
  DecodingState s;
  Bytes text(600, 'x');
  // 0xE9 starts the text, and UTC follows at once so that the stamp counts.
  text[0] = 0xE9;  // é in ISO-8859-1
  text[1] = 'U';
  text[2] = 'T';
  text[3] = 'C';
  decode(s, concat({stamp(std::string_view(reinterpret_cast<const char*>(text.data()), text.size())),
                    kissFrame(kTelemetry)}));
  ASSERT_EQ(s.recordCount, 1);
  // The stored stamp, tab included, is 512 characters, though the text is 600 bytes.
  EXPECT_EQ(s.record(1).stamp.size(), 512u);
  // 0xE9 stays one character; it is not widened into a multi-byte sequence.
  EXPECT_EQ(s.record(1).stamp.substr(0, 5), "\t\xE9UTC");  // one byte per character
}

// Positions, readers and scales, written out independently of the decoder's table.
TEST(FieldLayout, PositionsScalesAndMasks) {
  Bytes f = telemetryFrameOfLength(111, 0);
  auto put = [&](int position, std::initializer_list<std::uint8_t> b) {
    // Positions are 1-based, as in the layout, so position 1 is f[0].
    std::size_t p = static_cast<std::size_t>(position - 1);
    for (auto x : b) f[p++] = x;
  };
  auto putFloat = [&](int position, float v) {
    std::uint8_t b[4];
    std::memcpy(b, &v, 4);
    put(position, {b[0], b[1], b[2], b[3]});
  };
  // Ten 16-bit little-endian values at positions 12 to 31: position 12 gets 01 02, which is 0x0201
  // or 513.
  for (int i = 0; i < 10; ++i) put(12 + 2 * i, {static_cast<std::uint8_t>(i + 1), 0x02});  // 0x02nn
  // Nineteen floats at positions 32 to 107 hold 0.5, 1.5, and so on, as fields 10 to 28.
  for (int i = 0; i < 19; ++i) putFloat(32 + 4 * i, 0.5f + static_cast<float>(i));
  // Bit fields at positions 108 to 111.
  put(108, {0x2A, 0x05, 0x01, 0x06});
  DecodingState s;
  decode(s, kissFrame(f));
  ASSERT_EQ(s.recordCount, 1);
  const auto& v = s.record(1).values;
  // Fields 0 and 1 are scaled by 1/100: 0x0201 = 513 gives 5.13.
  EXPECT_EQ(v[0], 513.0 / 100);
  EXPECT_EQ(v[1], 514.0 / 100);
  for (int i = 2; i < 10; ++i) EXPECT_EQ(v[static_cast<std::size_t>(i)], 0x200 + i + 1) << i;
  for (int i = 10; i < 29; ++i) {
    // Fields 17 to 19 and 23 to 25 are scaled by 1000, and the other floats by 1.
    const bool thousand = (i >= 17 && i <= 19) || (i >= 23 && i <= 25);
    EXPECT_EQ(v[static_cast<std::size_t>(i)], (0.5 + (i - 10)) * (thousand ? 1000 : 1)) << i;
  }
  // Bits are listed from bit 0 upward: 0x2A is 101010 in binary, read low to high as 0,1,0,1,0,1,
  // and only its lowest six bits are fields.
  const double bits[] = {0, 1, 0, 1, 0, 1,  // 108 = 0x2A
                         1, 0, 1, 0,        // 109 = 0x05
                         1,                 // 110 = 0x01
                         0, 1, 1};          // 111 = 0x06
  for (int i = 29; i < 43; ++i) EXPECT_EQ(v[static_cast<std::size_t>(i)], bits[i - 29]) << i;
}

TEST(FieldLayout, WorkedExamplesAndSpecialFloats) {
  Bytes f = telemetryFrameOfLength(111, 0);
  f[11] = 0x10;
  f[12] = 0x27;
  const std::uint8_t half[] = {0x00, 0x00, 0x00, 0x3F};
  // f[59] is position 60, the start of field 17 (32 + 4 * 7); the bytes are 0.5 as a little-endian
  // float, scaled by 1000 to 500.
  std::memcpy(&f[59], half, 4);  // field 17 at positions 60..63
  const std::uint8_t nan[] = {0x00, 0x00, 0xC0, 0x7F};
  // Position 32 starts field 10, the first float, which is not scaled, so the NaN passes through.
  std::memcpy(&f[31], nan, 4);   // field 10
  const std::uint8_t inf[] = {0x00, 0x00, 0x80, 0xFF};
  // These bytes are negative infinity, which stays negative infinity after the scale of 1000.
  std::memcpy(&f[63], inf, 4);   // field 18, scaled by 1000
  // Position 108 with only bits 6 and 7 set leaves fields 29 to 34, bits 0 to 5, at zero.
  f[107] = 0xC0;                 // only the undecoded bits 6 and 7
  DecodingState s;
  decode(s, kissFrame(f));
  const auto& v = s.record(1).values;
  EXPECT_EQ(v[0], 100.0);
  EXPECT_EQ(v[17], 500.0);
  EXPECT_TRUE(std::isnan(v[10]));
  EXPECT_EQ(v[18], -INFINITY);
  for (int i = 29; i <= 34; ++i) EXPECT_EQ(v[static_cast<std::size_t>(i)], 0.0);
}

TEST(Run, LaterRunReplacesTheEarlierOneFromRecordOne) {
  DecodingState s;
  const auto first = sample::generate({.seed = 1, .telemetryFrames = 30});
  const auto second = sample::generate({.seed = 2, .telemetryFrames = 10});
  decode(s, first.bytes);
  // Setting recordCount to 0 begins a new run; the next decode writes from record 1 over the old
  // run.
  s.recordCount = 0;
  decode(s, second.bytes);
  EXPECT_EQ(s.recordCount, 10);
  EXPECT_EQ(s.record(10).values, second.expected[9].values);
  // The table shrinks to the new run's 10 records instead of keeping the 30.
  EXPECT_EQ(s.RecordTable.size(), 10);  // nothing of the longer run is left behind
}

// The records of a run keep every stamp, yet each stamp is stored once however many records
// carry it; a shorter run after a longer one leaves no stamp of it behind.
TEST(Run, EachStampIsStoredOnce) {
  DecodingState s;
  Bytes log;
  for (const char* text : {"10:00:00 UTC", "10:00:10 UTC", "10:00:20 UTC"}) {
    log = concat({log, stamp(text)});
    for (int k = 0; k < 50; ++k) log = concat({log, kissFrame(kTelemetry)});
  }
  decode(s, log);
  ASSERT_EQ(s.recordCount, 150);
  // 150 records share three distinct stamps, so the table holds three strings.
  EXPECT_EQ(s.RecordTable.stamps().size(), 3u);
  EXPECT_EQ(s.record(1).stamp, "\t10:00:00 UTC");
  EXPECT_EQ(s.record(51).stamp, "\t10:00:10 UTC");
  EXPECT_EQ(s.record(150).stamp, "\t10:00:20 UTC");
  // Records 1 to 50 point at the first stamp's index, and record 51 at the next.
  EXPECT_EQ(s.RecordTable.stampIndex(50), s.RecordTable.stampIndex(1));
  EXPECT_NE(s.RecordTable.stampIndex(51), s.RecordTable.stampIndex(50));

  s.recordCount = 0;
  decode(s, concat({stamp("11:00:00 UTC"), kissFrame(kTelemetry)}));
  // After the run is reset, only the new run's single stamp remains in the table.
  EXPECT_EQ(s.RecordTable.stamps().size(), 1u);
  EXPECT_EQ(s.record(1).stamp, "\t11:00:00 UTC");
}

TEST(Run, TheSummaryNamesTheCapacity) {
  DecodeCounts counts;
  counts.beyondCapacity = 3;
  // With no capacity given, the summary names 10000 records.
  EXPECT_EQ(problemSummary(counts), "3 frames beyond the 10000 records left out");
  // One record is named in the singular, and a count of 1 makes "frame" singular.
  EXPECT_EQ(problemSummary(counts, 1), "3 frames beyond the 1 record left out");
  counts.beyondCapacity = 1;
  EXPECT_EQ(problemSummary(counts, 250000), "1 frame beyond the 250000 records left out");
}

TEST(Run, CapacityStopsTheTableButNotTheCount) {
  DecodingState s;
  const auto log = sample::generate({.seed = 3, .telemetryFrames = kRecordCapacity + 5, .keepExpected = false});
  const FileOutcome out = decode(s, log.bytes);
  // The table stops at kRecordCapacity, while telemetryFrames and beyondCapacity count the 5
  // frames past it.
  EXPECT_EQ(s.recordCount, kRecordCapacity);
  EXPECT_EQ(out.counts.telemetryFrames, static_cast<std::uint64_t>(kRecordCapacity) + 5);
  EXPECT_EQ(out.counts.beyondCapacity, 5u);
}

TEST(Run, EveryFrameIsReportedToTheCallback) {
  DecodingState s;
  int frames = 0;
  DecodeOptions options;
  options.onFrame = [&] { ++frames; };
  // The callback fires once for each whole frame, whatever its kind: the stamp, the telemetry
  // frame and the short one give 3.
  decode(s, concat({stamp("x UTC"), kissFrame(kTelemetry), kissFrame(bytes({1, 2}))}), options);
  EXPECT_EQ(frames, 3);
}

TEST(RoundTrip, GeneratedLogsDecodeToTheirRecords) {
  // Both framings, with two FENDs or one shared FEND between frames, must give the generated
  // records with no problem counted.
  for (const bool shared : {false, true}) {
    for (std::uint64_t seed : {1u, 2u, 99u}) {
      const auto log = sample::generate({.seed = seed, .telemetryFrames = 300, .stampEvery = 3, .sharedFends = shared});
      DecodingState s;
      const FileOutcome out = decode(s, log.bytes);
      ASSERT_EQ(s.recordCount, 300);
      EXPECT_EQ(out.counts.shortFrames + out.counts.brokenEscapes + out.counts.framesCutOff, 0u);
      for (int n = 1; n <= 300; ++n) {
        const auto& want = log.expected[static_cast<std::size_t>(n - 1)];
        ASSERT_EQ(s.record(n).stamp, want.stamp) << n;
        ASSERT_EQ(s.record(n).source, want.source) << n;
        ASSERT_EQ(s.record(n).values, want.values) << n;
      }
    }
  }
}

TEST(Files, BlockBoundariesChangeNothing) {
  test::TempDir dir;
  // Over two read blocks, with an escape pair split exactly at the first block's end.
  auto log = sample::generate({.seed = 5, .telemetryFrames = 9000, .keepExpected = false}).bytes;
  // The file is read in blocks of 1 MiB.
  const std::size_t block = std::size_t{1} << 20;
  // The fill is 0xC0, so each field byte is written as an FESC TFEND pair.
  const Bytes framed = kissFrame(telemetryFrameOfLength(120, 0xC0));  // every field byte escaped
  while (log.size() % block != block - 201) log.push_back(0xC0);
  log.insert(log.end(), framed.begin(), framed.end());
  test::writeFile(dir.file("big.kss"), log);

  DecodingState fromMemory;
  DecodingState fromFile;
  const FileOutcome a = decode(fromMemory, log);
  std::vector<std::uint64_t> told;  // the bytes read so far, block by block
  DecodeOptions options;
  options.onBlock = [&told](std::uint64_t read) { told.push_back(read); };
  const FileOutcome b = DecodeLogFile(fromFile, dir.file("big.kss"), options);
  EXPECT_TRUE(b.ok());
  EXPECT_EQ(b.bytesRead, log.size());
  // onBlock reports the running total after each read: two full blocks, then the rest of the log.
  EXPECT_EQ(told, (std::vector<std::uint64_t>{block, 2 * block, log.size()}));
  ASSERT_EQ(fromFile.recordCount, fromMemory.recordCount);
  EXPECT_EQ(a.counts.brokenEscapes + b.counts.brokenEscapes, 0u);
  for (int n = 1; n <= fromFile.recordCount; ++n) ASSERT_EQ(fromFile.record(n).values, fromMemory.record(n).values) << n;
  // The last record is the all-0xC0 frame; field 2 is unscaled, so its bytes C0 C0 give 0xC0C0.
  EXPECT_EQ(fromFile.record(fromFile.recordCount).values[2], 0xC0C0);
}

// A log of every kind of frame with random contents: escapes and broken escapes, stamps, short,
// empty and oversized frames, noise before the first FEND, shared FENDs, and a frame cut off.
Bytes randomLog(std::mt19937& rng) {
  // Draws an int from lo to hi, both ends included.
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const auto randomByte = [&]() -> std::uint8_t {
    constexpr std::uint8_t kTricky[] = {kFend, kFesc, kTfend, kTfesc, kStampMarker, 0x00, 0xFF};
    // One byte in 16 is drawn from the framing and marker bytes, so escapes, stray transposes and
    // FENDs inside frames occur often.
    return pick(0, 15) == 0 ? kTricky[pick(0, 6)] : static_cast<std::uint8_t>(pick(0, 255));
  };
  // Up to 3 bytes of noise before the first FEND.
  Bytes log(static_cast<std::size_t>(pick(0, 3)), 0x41);
  for (int frames = pick(1, 60); frames > 0; --frames) {
    Bytes own;
    // Of six equally likely kinds, one is a stamp frame, one is 0 to 12 bytes, one is oversized at
    // 500 to 700 bytes, and three are near the layout length of 108 to 116.
    switch (pick(0, 5)) {
      case 0: own = sample::stampFrame(pick(0, 1) ? "2026-01-01 00:00:00 UTC" : "no time"); break;
      case 1: own.resize(static_cast<std::size_t>(pick(0, 12))); break;
      case 2: own = telemetryFrameOfLength(static_cast<std::size_t>(pick(500, 700))); break;
      default: own = telemetryFrameOfLength(static_cast<std::size_t>(pick(108, 116))); break;
    }
    // Frames longer than 9 keep their first 9 bytes, marker included, so their kind stays as
    // built; shorter ones are randomised whole.
    for (std::size_t i = own.size() > 9 ? 9 : 0; i < own.size(); ++i) own[i] = randomByte();
    Bytes framed = kissFrame(own);
    // One frame in 8 gets an extra FESC between its opening FEND and its last byte, which makes a
    // broken escape or a new escape pair.
    if (pick(0, 7) == 0) framed.insert(framed.begin() + pick(1, static_cast<int>(framed.size()) - 1), kFesc);
    // One frame in 4 drops its opening FEND if the log already ends in one, so the two frames
    // share it.
    if (pick(0, 3) == 0 && !log.empty() && log.back() == kFend) framed.erase(framed.begin());
    log.insert(log.end(), framed.begin(), framed.end());
  }
  // One log in 4 loses 1 to 20 bytes at the end; taking the count modulo the size means the cut
  // never empties a log.
  if (pick(0, 3) == 0) log.resize(log.size() - static_cast<std::size_t>(pick(1, 20)) % log.size());
  return log;
}

// Records must agree in stamp, source and every value, in the same order.
bool sameRecords(const std::vector<TelemetryRecord>& a, const std::vector<TelemetryRecord>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Bit for bit, so that NaN values compare too.
    if (a[i].stamp != b[i].stamp || a[i].source != b[i].source ||
        std::memcmp(a[i].values.data(), b[i].values.data(), sizeof a[i].values) != 0) {
      return false;
    }
  }
  return true;
}

// Frames that lie whole in what the decoder is given are read where they lie; fed in pieces,
// none does and every byte goes through the frame buffer. Both must leave the same run behind.
TEST(Pieces, AFrameReadWhereItLiesDecodesAsOneCopiedPieceByPiece) {
  // A fixed seed makes each round repeatable.
  std::mt19937 rng(20261213);
  for (int round = 0; round < 300; ++round) {
    const Bytes log = randomLog(rng);
    DecodingState whole;
    DecodingState pieces;
    const FileOutcome a = decode(whole, log);
    KissStream stream(pieces, {});
    // Every third round feeds one byte at a time; the others feed pieces of 1 to 50 bytes, and the
    // last piece of each log may be shorter.
    const std::size_t step = round % 3 == 0 ? 1 : static_cast<std::size_t>(1 + round % 50);
    for (std::size_t at = 0; at < log.size(); at += step) {
      stream.feed(std::span(log).subspan(at, std::min(step, log.size() - at)));
    }
    // finish ends the input before the outcome is read.
    stream.finish();
    const FileOutcome& b = stream.outcome();
    ASSERT_TRUE(sameRecords(test::recordsOf(whole, whole.recordCount), test::recordsOf(pieces, pieces.recordCount)))
        << "round " << round;
    // The frame buffer and frameLength left by the last frame must match too, whether that frame
    // was read in place or copied piece by piece.
    ASSERT_EQ(whole.FrameBuffer, pieces.FrameBuffer) << "round " << round;
    ASSERT_EQ(whole.frameLength, pieces.frameLength) << "round " << round;
    ASSERT_EQ(a.noiseBytes, b.noiseBytes) << "round " << round;
    ASSERT_EQ(a.warnings.size(), b.warnings.size()) << "round " << round;
    for (std::size_t i = 0; i < a.warnings.size(); ++i) {
      ASSERT_EQ(a.warnings[i].problem, b.warnings[i].problem) << "round " << round << " warning " << i;
      ASSERT_EQ(a.warnings[i].offset, b.warnings[i].offset) << "round " << round << " warning " << i;
    }
    const DecodeCounts& ca = a.counts;
    const DecodeCounts& cb = b.counts;
    ASSERT_EQ(std::tie(ca.telemetryFrames, ca.stampFrames, ca.framesCutOff, ca.shortFrames, ca.brokenEscapes, ca.oversizedFrames),
              std::tie(cb.telemetryFrames, cb.stampFrames, cb.framesCutOff, cb.shortFrames, cb.brokenEscapes, cb.oversizedFrames))
        << "round " << round;
  }
}

// Every field of random frame bytes, NaN payloads and denormals included, is what the catalogue
// row's own reader and scale make of it.
TEST(FieldLayout, EveryFieldIsItsRowsReadingOfRandomBytes) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    Bytes f = telemetryFrameOfLength(111);
    // Positions 1 to 9 stay as built so that the frame keeps its telemetry marker; positions 10 to
    // 111 are random.
    for (std::size_t i = 9; i < f.size(); ++i) f[i] = static_cast<std::uint8_t>(rng());
    DecodingState s;
    decode(s, kissFrame(f));
    ASSERT_EQ(s.recordCount, 1);
    const auto values = s.record(1).values;
    FrameBytes fb{};
    // FrameBytes is indexed from position 1, so the frame is copied in one place further on, where
    // each catalogue position names its byte.
    std::copy(f.begin(), f.end(), fb.begin() + 1);
    for (const FieldDescriptor& d : FieldCatalogue) {
      double want = 0;
      switch (d.reading) {
        case FieldReading::UInt16: want = scaledValue(d, *ReadUInt16LE(fb, d.position)); break;
        case FieldReading::Single: want = scaledValue(d, ReadSingleLE(fb, d.position)); break;
        // A bit field is 1 when the row's mask meets a set bit at its position, otherwise 0.
        case FieldReading::Bit: want = (fb[static_cast<std::size_t>(d.position)] & d.mask) != 0 ? 1 : 0; break;
      }
      const double got = values[fieldIndex(d.field)];
      // Compared bit for bit, so that NaN payloads must match too and not merely both be NaN.
      ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << "round " << round << " field " << fieldIndex(d.field);
    }
  }
}

TEST(Files, UnreadableInputsAreOutcomesNotRecords) {
  test::TempDir dir;
  DecodingState s;
  const FileOutcome missing = DecodeLogFile(s, dir.file("missing.kss"));
  // A missing file reports that it was not opened, with an error text.
  EXPECT_FALSE(missing.opened);
  EXPECT_NE(missing.error, "");
  const FileOutcome folder = DecodeLogFile(s, dir.path().string());
  // A directory opens as a path but is not ok, and it also gives an error text.
  EXPECT_FALSE(folder.ok());
  EXPECT_NE(folder.error, "");
  // Neither input added a record.
  EXPECT_EQ(s.recordCount, 0);
}

// Whole frames, stamps aside, counted the same in one piece or byte by byte; the decoder agrees
// on a generated log.
TEST(FrameCount, WholeFramesOtherThanStampsAreCountedInPiecesOfAnySize) {
  // Marker first, so this is a stamp frame that is never counted.
  const Bytes stamp = kissFrame(bytes({kStampMarker, '0', '4', '.'}));
  // A frame with an escape pair, counted once.
  const Bytes other = kissFrame(bytes({0x00, 0x41, kFesc, kTfend}));
  const struct {
    const char* name;
    Bytes log;
    std::uint64_t want;
  } cases[] = {
      {"empty", {}, 0},
      {"noise only", bytes({0x01, 0x02}), 0},
      {"a stamp and a frame", test::concat({stamp, kissFrame(kTelemetry)}), 1},
      {"noise, then frames back to back", test::concat({bytes({0x09, 0x41}), other, other, stamp}), 2},
      {"empty frames between FENDs", bytes({kFend, kFend, kFend, 0x00, 0x01, kFend, kFend}), 1},
      {"a frame cut off at the end", test::concat({other, bytes({kFend, 0x00, 0x41})}), 1},
  };
  for (const auto& c : cases) {
    KissFrameCount whole;
    whole.feed(c.log);
    EXPECT_EQ(whole.frames(), c.want) << c.name;
    KissFrameCount bytewise;
    // Fed one byte at a time, the count must match the count in one piece, so no state is lost
    // between feeds.
    for (const std::uint8_t b : c.log) bytewise.feed(std::span(&b, 1));
    EXPECT_EQ(bytewise.frames(), c.want) << c.name << ", byte by byte";
  }
  const auto log = sample::generate({.seed = 3, .telemetryFrames = 40, .stampEvery = 3});
  DecodingState state;
  const FileOutcome decoded = decode(state, log.bytes);
  KissFrameCount count;
  count.feed(log.bytes);
  // The generated log holds only stamp and telemetry frames, so the whole non-stamp frames are
  // exactly the decoder's telemetry frames.
  EXPECT_EQ(count.frames(), decoded.counts.telemetryFrames);
}

}  // namespace
}  // namespace velmora4
