// SPDX-License-Identifier: GPL-3.0-or-later
// Builds KISS logs whose contents are known: the sample-log generator, and the tests' and
// benchmarks' source of realistic input.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decoder/field_catalogue.h"
#include "decoder/pass_table.h"
#include "decoder/record_table.h"

namespace velmora4::sample {

// Appends the bytes with FEND and FESC escaped (no FENDs around them).
void appendEscaped(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes);
// Appends FEND, the escaped bytes, FEND.
void appendFrame(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes);

// What a telemetry frame carries, before the decoder's scaling.
struct RawTelemetry {
  std::string source = "QZ9ZQ-1";      // 7 characters
  std::uint8_t typeByte = 0x00;        // KISS data frame on port 0
  // Per field: the 16-bit word, the single, or the bit (0 or 1), as the field's row reads it.
  std::array<double, kFieldCount> readings{};
  [[nodiscard]] double& reading(Field field) { return readings[fieldIndex(field)]; }
};

// The 111 own bytes of a telemetry frame (positions 1..111), plus `trailer` extra bytes.
[[nodiscard]] std::vector<std::uint8_t> telemetryFrame(const RawTelemetry& raw, std::size_t trailer = 2);
// A time-stamp frame: the marker byte 9 followed by the text.
[[nodiscard]] std::vector<std::uint8_t> stampFrame(std::string_view text);
// The record the decoder must make of the frame, with the given stamp.
[[nodiscard]] TelemetryRecord expectedRecord(const RawTelemetry& raw, std::string_view stamp);

struct Options {
  std::uint64_t seed = 1;
  std::size_t telemetryFrames = 100;
  std::size_t stampEvery = 4;   // a time-stamp frame before every n-th telemetry frame; 0: none
  bool sharedFends = false;     // one FEND between frames instead of two
  bool keepExpected = true;     // also return the records (off for very large logs)
};

struct Log {
  std::vector<std::uint8_t> bytes;
  std::vector<TelemetryRecord> expected;
};

[[nodiscard]] Log generate(const Options& options);

// A satellite's pass as one station logged it: a frame sent every spacing, each heard one
// after a stamp frame of its time; some never heard, some heard damaged (cut short, so that
// the decoder passes them over). Frame i carries i in SolarPanel 1 Curr, so all differ.
struct PassPlan {
  std::int64_t startMs = 0;  // after 04.02.2016 12:00:00 UTC
  std::size_t sent = 30;
  std::vector<std::size_t> lost;
  std::vector<std::size_t> damaged;
};

// What the pass table must say of a planned pass, worked out from the plan alone.
struct PassTruth {
  std::int64_t startMs = 0;  // UTC
  std::int64_t endMs = 0;
  std::size_t frames = 0;
  std::size_t damaged = 0;
  std::size_t missed = 0;  // lost or damaged between the first and the last frame heard
  double medianSpacing = 0;
  double longestSilence = 0;
};

struct PassesLog {
  std::vector<std::uint8_t> bytes;
  std::vector<PassTruth> truth;
};

// The pass table the truths make, records numbered through the passes in order.
[[nodiscard]] std::vector<PassFigures> passFigures(const std::vector<PassTruth>& truth);

// 04.02.2016 12:00:00 UTC, where the generated passes' times begin.
inline constexpr std::int64_t kPassEpochMs = 1454587200000;

[[nodiscard]] PassesLog generatePasses(const std::vector<PassPlan>& plans, std::int64_t spacingMs = 10000);

// One pass heard by a station: frames [from, to) of those the satellite sent, some lost, some
// damaged (cut short), some with one byte flipped on the way; its clock `clockOffsetMs` off.
struct StationPlan {
  std::size_t from = 0;
  std::size_t to = SIZE_MAX;
  std::vector<std::size_t> lost;
  std::vector<std::size_t> damaged;
  std::vector<std::size_t> flipped;
  std::int64_t clockOffsetMs = 0;
};

// A frame of the merged run, as the merge must give it: the satellite's frame `sent` (its
// copy from station `station`, flipped or not), and the stations that heard that copy.
struct MergedFrame {
  std::size_t sent = 0;
  bool flipped = false;
  std::size_t station = 0;
  std::vector<std::size_t> heardBy;
};

struct StationsLogs {
  std::vector<std::vector<std::uint8_t>> logs;  // one per station, in the plans' order
  std::vector<TelemetryRecord> merged;          // the records the merge must make, in order
  std::vector<MergedFrame> frames;              // the same, as frames and stations
  std::size_t damaged = 0;                      // frames damaged, at all stations
  std::size_t duplicates = 0;                   // copies the merge leaves out
};

// One pass of `sent` frames `spacingMs` apart from `startMs` after 04.02.2016 12:00:00 UTC,
// each frame of random values (so that two frames differ in many bytes), as the stations
// logged it: a stamp frame of the station's clock before every frame heard.
[[nodiscard]] StationsLogs generateStations(std::uint64_t seed, std::int64_t startMs, std::size_t sent,
                                            const std::vector<StationPlan>& stations, std::int64_t spacingMs = 10000);

// Generates a log into a file (for benchmarks); false when it could not be written.
bool writeLogFile(const std::string& path, Options options);

}  // namespace velmora4::sample
