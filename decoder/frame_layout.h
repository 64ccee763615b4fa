// Where each of the 43 fields lies in a telemetry frame, how it is read and scaled.
#pragma once

#include <array>
#include <cstdint>

#include "record_table.h"

namespace velmora4 {

enum class FieldReading : std::uint8_t {
  UInt16,   // two bytes, little-endian, unsigned
  Single,   // four bytes, little-endian IEEE 754 single precision
  Bit,      // one bit of one byte: 1 when set, else 0
};

struct FieldLayout {
  std::int16_t position;  // first frame position (1-based)
  FieldReading reading;
  double factor;          // UInt16 and Single: value = reading * factor / divisor
  double divisor;
  std::uint8_t mask;      // Bit: the bit within the byte at `position`
};

namespace layout_detail {
constexpr FieldLayout u16(std::int16_t p, double divisor = 1) {
  return {p, FieldReading::UInt16, 1, divisor, 0};
}
constexpr FieldLayout f32(std::int16_t p, double factor = 1) {
  return {p, FieldReading::Single, factor, 1, 0};
}
constexpr FieldLayout bit(std::int16_t p, std::uint8_t mask) {
  return {p, FieldReading::Bit, 1, 1, mask};
}
}  // namespace layout_detail

// Voltages are sent in hundredths of a volt (divided, not multiplied by 0.01, so the values are
// the exact quotients); magnetic field and coil currents are sent in G and A, shown in mG and mA.
inline constexpr std::array<FieldLayout, kFieldCount> kFrameLayout = [] {
  using namespace layout_detail;
  return std::array<FieldLayout, kFieldCount>{{
      u16(12, 100), u16(14, 100), u16(16), u16(18), u16(20), u16(22), u16(24), u16(26),
      u16(28), u16(30),
      f32(32), f32(36), f32(40),                          // acceleration
      f32(44), f32(48), f32(52), f32(56),                 // quaternion
      f32(60, 1000), f32(64, 1000), f32(68, 1000),        // magnetic field
      f32(72), f32(76), f32(80),                          // angular velocity
      f32(84, 1000), f32(88, 1000), f32(92, 1000),        // torque coil currents
      f32(96), f32(100), f32(104),                        // torque coil temperatures
      bit(108, 0x01), bit(108, 0x02), bit(108, 0x04), bit(108, 0x08), bit(108, 0x10),
      bit(108, 0x20),
      bit(109, 0x01), bit(109, 0x02), bit(109, 0x04), bit(109, 0x08),
      bit(110, 0x01),
      bit(111, 0x01), bit(111, 0x02), bit(111, 0x04),
  }};
}();

}  // namespace velmora4
