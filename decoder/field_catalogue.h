// SPDX-License-Identifier: GPL-3.0-or-later
// The 43 telemetry fields, one descriptor row each: what the window and the files call the field
// (caption, unit, display kind) and where and how a telemetry frame carries it (position,
// reading, scale, mask). The decoder, the writers, the sample generator and the tests all take
// the fields from this one table.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "decoder/record_table.h"

namespace velmora4 {

// The fields in table order; Count is the number of fields.
enum class Field : std::uint8_t {
  Batt1Voltage, Batt2Voltage, Batt1Status, Batt2Status,
  SolarPanel1Current, SolarPanel2Current, SolarPanel3Current,
  SolarPanel4Current, SolarPanel5Current, SolarPanel6Current,
  AccelerationX, AccelerationY, AccelerationZ,
  Quaternion1, Quaternion2, Quaternion3, Quaternion4,
  MagneticFieldX, MagneticFieldY, MagneticFieldZ,
  AngularVelocityX, AngularVelocityY, AngularVelocityZ,
  TorqueCoilCurrentX, TorqueCoilCurrentY, TorqueCoilCurrentZ,
  TorqueCoilTemperatureX, TorqueCoilTemperatureY, TorqueCoilTemperatureZ,
  ReactionWheelStatusX, ReactionWheelStatusY, ReactionWheelStatusZ,
  TorqueCoilStatusX, TorqueCoilStatusY, TorqueCoilStatusZ,
  CrossLink, HighDataRate, LowDataRate1k2, LowDataRate9k6,
  CameraStatus, SunSensorStatus, AttitudeSensorStatus, GpsBoardStatus,
  Count
};
static_assert(static_cast<int>(Field::Count) == kFieldCount);

[[nodiscard]] constexpr std::size_t fieldIndex(Field field) { return static_cast<std::size_t>(field); }
// The field `step` rows after `field`, for runs of like fields (X, Y, Z).
[[nodiscard]] constexpr Field fieldAfter(Field field, int step) {
  return static_cast<Field>(static_cast<int>(field) + step);
}

enum class DisplayKind : std::uint8_t { TwoDecimals, PlainNumber, NotAvailable, OnOff };

enum class FieldReading : std::uint8_t {
  UInt16,   // two bytes, little-endian, unsigned
  Single,   // four bytes, little-endian IEEE 754 single precision
  Bit,      // one bit of one byte: 1 when set, else 0
};

struct FieldDescriptor {
  Field field;
  std::string_view caption;  // UTF-8; trailing blanks are part of it
  std::string_view unit;     // UTF-8, may be empty
  DisplayKind kind;
  std::int16_t position;     // first frame position (1-based)
  FieldReading reading;
  double factor = 1;         // UInt16 and Single: value = reading * factor / divisor
  double divisor = 1;
  std::uint8_t mask = 0;     // Bit: the bit within the byte at `position`
};

// The engineering value of a reading: the 16-bit word, the single, or the bit (0 or 1).
// Voltages are sent in hundredths of a volt (divided, not multiplied by 0.01, so the values are
// the exact quotients); magnetic field and coil currents are sent in G and A, shown in mG and mA.
[[nodiscard]] constexpr double scaledValue(const FieldDescriptor& d, double reading) {
  return d.reading == FieldReading::Bit ? reading : reading * d.factor / d.divisor;
}

using FieldCatalogueTable = std::array<FieldDescriptor, kFieldCount>;

namespace catalogue_rows {
using enum Field;
using enum DisplayKind;
constexpr FieldDescriptor word(Field f, std::string_view caption, std::string_view unit, DisplayKind kind,
                               std::int16_t position, double divisor = 1) {
  return {f, caption, unit, kind, position, FieldReading::UInt16, 1, divisor, 0};
}
constexpr FieldDescriptor single(Field f, std::string_view caption, std::string_view unit, DisplayKind kind,
                                 std::int16_t position, double factor = 1) {
  return {f, caption, unit, kind, position, FieldReading::Single, factor, 1, 0};
}
constexpr FieldDescriptor bit(Field f, std::string_view caption, std::int16_t position, std::uint8_t mask) {
  return {f, caption, "", OnOff, position, FieldReading::Bit, 1, 1, mask};
}
}  // namespace catalogue_rows

inline constexpr FieldCatalogueTable FieldCatalogue = [] {
  using namespace catalogue_rows;
  constexpr std::string_view squared = "m/s\u00B2";
  return FieldCatalogueTable{{
      word(Batt1Voltage, "Batt #1 Voltage  ", "V", TwoDecimals, 12, 100),
      word(Batt2Voltage, "Batt #2 Voltage  ", "V", TwoDecimals, 14, 100),
      word(Batt1Status, "Batt #1 Status   ", "", PlainNumber, 16),
      word(Batt2Status, "Batt #2 Status   ", "", PlainNumber, 18),
      word(SolarPanel1Current, "SolarPanel 1 Curr", "mA", PlainNumber, 20),
      word(SolarPanel2Current, "SolarPanel 2 Curr", "mA", PlainNumber, 22),
      word(SolarPanel3Current, "SolarPanel 3 Curr", "mA", PlainNumber, 24),
      word(SolarPanel4Current, "SolarPanel 4 Curr", "mA", PlainNumber, 26),
      word(SolarPanel5Current, "SolarPanel 5 Curr", "mA", PlainNumber, 28),
      word(SolarPanel6Current, "SolarPanel 6 Curr", "mA", PlainNumber, 30),
      single(AccelerationX, "Acceleration X   ", squared, TwoDecimals, 32),
      single(AccelerationY, "Acceleration Y   ", squared, TwoDecimals, 36),
      single(AccelerationZ, "Acceleration Z   ", squared, TwoDecimals, 40),
      single(Quaternion1, "Quaternion 1     ", "", TwoDecimals, 44),
      single(Quaternion2, "Quaternion 2     ", "", TwoDecimals, 48),
      single(Quaternion3, "Quaternion 3     ", "", TwoDecimals, 52),
      single(Quaternion4, "Quaternion 4     ", "", TwoDecimals, 56),
      single(MagneticFieldX, "Magn Field Str X ", "mG", TwoDecimals, 60, 1000),
      single(MagneticFieldY, "Magn Field Str Y ", "mG", TwoDecimals, 64, 1000),
      single(MagneticFieldZ, "Magn Field Str Z ", "mG", TwoDecimals, 68, 1000),
      single(AngularVelocityX, "Ang Velocity X ", "rad/s", TwoDecimals, 72),
      single(AngularVelocityY, "Ang Velocity Y ", "rad/s", TwoDecimals, 76),
      single(AngularVelocityZ, "Ang Velocity Z ", "rad/s", TwoDecimals, 80),
      single(TorqueCoilCurrentX, "TorqCoil Curr X", "mA", TwoDecimals, 84, 1000),
      single(TorqueCoilCurrentY, "TorqCoil Curr Y", "mA", TwoDecimals, 88, 1000),
      single(TorqueCoilCurrentZ, "TorqCoil Curr Z", "mA", TwoDecimals, 92, 1000),
      single(TorqueCoilTemperatureX, "TorqCoil Temp X", "C", NotAvailable, 96),
      single(TorqueCoilTemperatureY, "TorqCoil Temp Y", "C", NotAvailable, 100),
      single(TorqueCoilTemperatureZ, "TorqCoil Temp Z", "C", NotAvailable, 104),
      bit(ReactionWheelStatusX, "ReacWheel Stat X", 108, 0x01),
      bit(ReactionWheelStatusY, "ReacWheel Stat Y", 108, 0x02),
      bit(ReactionWheelStatusZ, "ReacWheel Stat Z", 108, 0x04),
      bit(TorqueCoilStatusX, "TorqCoil Stat X", 108, 0x08),
      bit(TorqueCoilStatusY, "TorqCoil Stat Y", 108, 0x10),
      bit(TorqueCoilStatusZ, "TorqCoil Stat Z", 108, 0x20),
      bit(CrossLink, "X Link", 109, 0x01),
      bit(HighDataRate, "HDR 436.25MHz", 109, 0x02),
      bit(LowDataRate1k2, "LDR 1k2 125.43MHz", 109, 0x04),
      bit(LowDataRate9k6, "LDR 9k6 436.25MHz", 109, 0x08),
      bit(CameraStatus, "Camera Status", 110, 0x01),
      bit(SunSensorStatus, "SunSensor IF Stat", 111, 0x01),
      bit(AttitudeSensorStatus, "VN-100 Status", 111, 0x02),
      bit(GpsBoardStatus, "GPS Board Stat", 111, 0x04),
  }};
}();

// Each row stands at its field's index, so FieldCatalogue[fieldIndex(f)] is f's row.
static_assert([] {
  for (std::size_t i = 0; i < FieldCatalogue.size(); ++i) {
    if (fieldIndex(FieldCatalogue[i].field) != i) return false;
  }
  return true;
}());

[[nodiscard]] constexpr const FieldDescriptor& descriptor(Field field) {
  return FieldCatalogue[fieldIndex(field)];
}

}  // namespace velmora4
