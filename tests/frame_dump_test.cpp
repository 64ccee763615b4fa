// SPDX-License-Identifier: GPL-3.0-or-later
// The bytes behind the values: the positions each field reads, checked against the decoder
// itself, and the annotated dump of a frame made by hand, written out as it must read.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <sstream>

#include "decoder/frame_fields.h"
#include "decoder/kiss_decoder.h"
#include "report/frame_dump.h"

namespace velmora4 {
namespace {

using Frame = std::array<std::uint8_t, kTelemetryFrameLength>;

Frame blankFrame() {
  Frame f{};
  std::memcpy(&f[1], "QZ9ZQ-1", kSourceLength);
  f[kTelemetryMarkerPosition - 1] = 9;
  return f;
}

std::array<double, kFieldCount> decoded(const Frame& f) {
  std::array<double, kFieldCount> values{};
  decodeFields(f.data(), values.data());
  return values;
}

// A field's span is exactly the bytes whose change changes what the decoder makes of it, and
// each byte names exactly the fields whose span holds it.
TEST(FrameDump, EachFieldsSpanIsTheBytesItsDecodedValueDependsOn) {
  const Frame blank = blankFrame();
  const auto before = decoded(blank);
  std::array<std::vector<int>, kTelemetryFrameLength + 1> readers;  // by position
  for (int position = 1; position <= kTelemetryFrameLength; ++position) {
    Frame changed = blank;
    changed[static_cast<std::size_t>(position - 1)] ^= 0xFF;
    const auto after = decoded(changed);
    for (int i = 0; i < kFieldCount; ++i) {
      if (std::memcmp(&before[static_cast<std::size_t>(i)], &after[static_cast<std::size_t>(i)], sizeof(double)) != 0) {
        readers[static_cast<std::size_t>(position)].push_back(i);
      }
    }
    EXPECT_EQ(fieldsAt(position), readers[static_cast<std::size_t>(position)]) << "position " << position;
  }
  for (int i = 0; i < kFieldCount; ++i) {
    const FieldSpan span = fieldSpan(FieldCatalogue[static_cast<std::size_t>(i)]);
    for (int position = 1; position <= kTelemetryFrameLength; ++position) {
      const auto& r = readers[static_cast<std::size_t>(position)];
      const bool reads = std::find(r.begin(), r.end(), i) != r.end();
      EXPECT_EQ(reads, position >= span.first && position <= span.last) << "field " << i << " position " << position;
    }
  }
  // The source and the marker belong to no field.
  for (int position = 1; position <= 11; ++position) EXPECT_TRUE(fieldsAt(position).empty()) << position;
}

// Little-endian words and singles, divisors and factors, a NaN, an n/a field and bits of shared
// bytes, each step as the value box ends it.
Frame handMadeFrame() {
  Frame f = blankFrame();
  const auto put = [&f](int position, std::initializer_list<std::uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), f.begin() + position - 1);
  };
  put(12, {0x3A, 0x1F});              // 7994 / 100
  put(14, {0xFF, 0xFF});              // the largest word
  put(16, {0x01, 0x00});
  put(20, {0xA5, 0x01});              // 421 mA
  put(32, {0x00, 0x00, 0x80, 0x3F});  // 1.0
  put(36, {0x00, 0x00, 0xC0, 0xBF});  // -1.5
  put(44, {0x00, 0x00, 0x00, 0x3F});  // 0.5
  put(60, {0x00, 0x00, 0x00, 0x3F});  // 0.5 G is 500 mG
  put(72, {0x00, 0x00, 0xC0, 0x7F});  // NaN
  put(84, {0x00, 0x00, 0x80, 0x3E});  // 0.25 A is 250 mA
  put(96, {0x00, 0x00, 0xC8, 0x41});  // 25.0, shown as n/a
  put(108, {0x2A, 0x08, 0x00, 0x05});
  return f;
}

TEST(FrameDump, AHandMadeFrameLineByLine) {
  const Frame f = handMadeFrame();
  std::ostringstream out;
  out << frameDumpTitle(7, "QZ9ZQ-1", "\t04.02.2016 12:05:49.973 UTC") << '\n';
  writeFrameDump(out, f, ".");
  EXPECT_EQ(out.str(),
      "record 7: QZ9ZQ-1, 04.02.2016 12:05:49.973 UTC\n"
      "  1  00 51 5A 39 5A 51 2D 31  09 00 00 3A 1F FF FF 01  |.QZ9ZQ-1...:....|\n"
      " 17  00 00 00 A5 01 00 00 00  00 00 00 00 00 00 00 00  |................|\n"
      " 33  00 80 3F 00 00 C0 BF 00  00 00 00 00 00 00 3F 00  |..?...........?.|\n"
      " 49  00 00 00 00 00 00 00 00  00 00 00 00 00 00 3F 00  |..............?.|\n"
      " 65  00 00 00 00 00 00 00 00  00 C0 7F 00 00 00 00 00  |................|\n"
      " 81  00 00 00 00 00 80 3E 00  00 00 00 00 00 00 00 00  |......>.........|\n"
      " 97  00 C8 41 00 00 00 00 00  00 00 00 2A 08 00 05     |..A........*...|\n"
      "\n"
      "Batt #1 Voltage: bytes 12-13 = 0x1F3A = 7994 / 100 = 79.94 V\n"
      "Batt #2 Voltage: bytes 14-15 = 0xFFFF = 65535 / 100 = 655.35 V\n"
      "Batt #1 Status: bytes 16-17 = 0x0001 = 1\n"
      "Batt #2 Status: bytes 18-19 = 0x0000 = 0\n"
      "SolarPanel 1 Curr: bytes 20-21 = 0x01A5 = 421 mA\n"
      "SolarPanel 2 Curr: bytes 22-23 = 0x0000 = 0 mA\n"
      "SolarPanel 3 Curr: bytes 24-25 = 0x0000 = 0 mA\n"
      "SolarPanel 4 Curr: bytes 26-27 = 0x0000 = 0 mA\n"
      "SolarPanel 5 Curr: bytes 28-29 = 0x0000 = 0 mA\n"
      "SolarPanel 6 Curr: bytes 30-31 = 0x0000 = 0 mA\n"
      "Acceleration X: bytes 32-35 = 0x3F800000 = 1 = 1.00 m/s²\n"
      "Acceleration Y: bytes 36-39 = 0xBFC00000 = -1.5 = -1.50 m/s²\n"
      "Acceleration Z: bytes 40-43 = 0x00000000 = 0 = 0.00 m/s²\n"
      "Quaternion 1: bytes 44-47 = 0x3F000000 = 0.5 = 0.50\n"
      "Quaternion 2: bytes 48-51 = 0x00000000 = 0 = 0.00\n"
      "Quaternion 3: bytes 52-55 = 0x00000000 = 0 = 0.00\n"
      "Quaternion 4: bytes 56-59 = 0x00000000 = 0 = 0.00\n"
      "Magn Field Str X: bytes 60-63 = 0x3F000000 = 0.5 × 1000 = 500.00 mG\n"
      "Magn Field Str Y: bytes 64-67 = 0x00000000 = 0 × 1000 = 0.00 mG\n"
      "Magn Field Str Z: bytes 68-71 = 0x00000000 = 0 × 1000 = 0.00 mG\n"
      "Ang Velocity X: bytes 72-75 = 0x7FC00000 = nan rad/s\n"
      "Ang Velocity Y: bytes 76-79 = 0x00000000 = 0 = 0.00 rad/s\n"
      "Ang Velocity Z: bytes 80-83 = 0x00000000 = 0 = 0.00 rad/s\n"
      "TorqCoil Curr X: bytes 84-87 = 0x3E800000 = 0.25 × 1000 = 250.00 mA\n"
      "TorqCoil Curr Y: bytes 88-91 = 0x00000000 = 0 × 1000 = 0.00 mA\n"
      "TorqCoil Curr Z: bytes 92-95 = 0x00000000 = 0 × 1000 = 0.00 mA\n"
      "TorqCoil Temp X: bytes 96-99 = 0x41C80000 = 25 C, shown as n/a\n"
      "TorqCoil Temp Y: bytes 100-103 = 0x00000000 = 0 C, shown as n/a\n"
      "TorqCoil Temp Z: bytes 104-107 = 0x00000000 = 0 C, shown as n/a\n"
      "ReacWheel Stat X: byte 108 = 0x2A, bit 0 = 0 = OFF\n"
      "ReacWheel Stat Y: byte 108 = 0x2A, bit 1 = 1 = ON\n"
      "ReacWheel Stat Z: byte 108 = 0x2A, bit 2 = 0 = OFF\n"
      "TorqCoil Stat X: byte 108 = 0x2A, bit 3 = 1 = ON\n"
      "TorqCoil Stat Y: byte 108 = 0x2A, bit 4 = 0 = OFF\n"
      "TorqCoil Stat Z: byte 108 = 0x2A, bit 5 = 1 = ON\n"
      "X Link: byte 109 = 0x08, bit 0 = 0 = OFF\n"
      "HDR 436.25MHz: byte 109 = 0x08, bit 1 = 0 = OFF\n"
      "LDR 1k2 125.43MHz: byte 109 = 0x08, bit 2 = 0 = OFF\n"
      "LDR 9k6 436.25MHz: byte 109 = 0x08, bit 3 = 1 = ON\n"
      "Camera Status: byte 110 = 0x00, bit 0 = 0 = OFF\n"
      "SunSensor IF Stat: byte 111 = 0x05, bit 0 = 1 = ON\n"
      "VN-100 Status: byte 111 = 0x05, bit 1 = 0 = OFF\n"
      "GPS Board Stat: byte 111 = 0x05, bit 2 = 1 = ON\n");
}

TEST(FrameDump, StepsTakeTheUsersDecimalSeparator) {
  const Frame f = handMadeFrame();
  EXPECT_EQ(fieldSteps(f, 0, ","), "Batt #1 Voltage: bytes 12-13 = 0x1F3A = 7994 / 100 = 79,94 V");
  EXPECT_EQ(fieldSteps(f, 11, ","), "Acceleration Y: bytes 36-39 = 0xBFC00000 = -1,5 = -1,50 m/s\u00B2");
}

}  // namespace
}  // namespace velmora4
