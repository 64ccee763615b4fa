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

// Generates a log into a file (for benchmarks); false when it could not be written.
bool writeLogFile(const std::string& path, Options options);

}  // namespace velmora4::sample
