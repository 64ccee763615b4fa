// SPDX-License-Identifier: GPL-3.0-or-later
// The bytes behind a record's values: which frame positions each field reads, the steps from
// those bytes to the text its value box shows, and an annotated hex dump of a frame. The window's
// frame view and `velmora4-decode --hexdump` tell the same texts.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decoder/field_catalogue.h"

namespace velmora4 {


// The frame positions a field reads, first to last (1-based, both included).
struct FieldSpan {
  int first = 0;
  int last = 0;
  friend bool operator==(const FieldSpan&, const FieldSpan&) = default;
};
[[nodiscard]] FieldSpan fieldSpan(const FieldDescriptor& field);

// The fields that read the byte at `position`, in field order: several for a byte of status
// bits, none for a byte no field uses.
[[nodiscard]] std::vector<int> fieldsAt(int position);

// The steps from a field's bytes to the text its value box shows, with the byte order, scale and
// bit spelled out, e.g. "Batt #1 Voltage: bytes 12-13 = 0x1F3A = 7994 / 100 = 79.94 V".
[[nodiscard]] std::string fieldSteps(TelemetryFrame frame, int field, std::string_view decimalSeparator);

// What the byte at `position` of a telemetry frame is for: the steps of each field that reads
// it, one a line; or what else it is (the source, the telemetry marker, or no field's).
[[nodiscard]] std::string byteReadout(TelemetryFrame frame, int position, std::string_view decimalSeparator);

// Bytes in lines of 16: the frame position of the line's first byte, the bytes in hex, and
// their printable text ('.' for the rest). Each line ends with '\n'.
inline constexpr int kDumpBytesPerLine = 16;
void writeHexLines(std::ostream& out, std::span<const std::uint8_t> bytes);

// The first line of a record's dump: "record 3: QZ9ZQ-1, 04.02.2016 12:05:49.973 UTC".
// Source and stamp as the table keeps them (one byte per character).
[[nodiscard]] std::string frameDumpTitle(long long recordIndex, std::string_view source, std::string_view stamp);

// A telemetry frame's hex lines, a blank line, then the steps of each of its 43 fields.
void writeFrameDump(std::ostream& out, TelemetryFrame frame, std::string_view decimalSeparator);

}  // namespace velmora4
