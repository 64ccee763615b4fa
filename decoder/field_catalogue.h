// The 43 telemetry fields: caption (trailing blanks are part of it), unit and display kind.
#pragma once

#include <array>
#include <string_view>

#include "record_table.h"

namespace velmora4 {

enum class DisplayKind { TwoDecimals, PlainNumber, NotAvailable, OnOff };

struct FieldDescriptor {
  std::string_view caption;  // UTF-8
  std::string_view unit;     // UTF-8, may be empty
  DisplayKind kind;
};

using FieldCatalogueTable = std::array<FieldDescriptor, kFieldCount>;

inline constexpr FieldCatalogueTable FieldCatalogue{{
    {"Batt #1 Voltage  ", "V", DisplayKind::TwoDecimals},
    {"Batt #2 Voltage  ", "V", DisplayKind::TwoDecimals},
    {"Batt #1 Status   ", "", DisplayKind::PlainNumber},
    {"Batt #2 Status   ", "", DisplayKind::PlainNumber},
    {"SolarPanel 1 Curr", "mA", DisplayKind::PlainNumber},
    {"SolarPanel 2 Curr", "mA", DisplayKind::PlainNumber},
    {"SolarPanel 3 Curr", "mA", DisplayKind::PlainNumber},
    {"SolarPanel 4 Curr", "mA", DisplayKind::PlainNumber},
    {"SolarPanel 5 Curr", "mA", DisplayKind::PlainNumber},
    {"SolarPanel 6 Curr", "mA", DisplayKind::PlainNumber},
    {"Acceleration X   ", "m/s\u00B2", DisplayKind::TwoDecimals},
    {"Acceleration Y   ", "m/s\u00B2", DisplayKind::TwoDecimals},
    {"Acceleration Z   ", "m/s\u00B2", DisplayKind::TwoDecimals},
    {"Quaternion 1     ", "", DisplayKind::TwoDecimals},
    {"Quaternion 2     ", "", DisplayKind::TwoDecimals},
    {"Quaternion 3     ", "", DisplayKind::TwoDecimals},
    {"Quaternion 4     ", "", DisplayKind::TwoDecimals},
    {"Magn Field Str X ", "mG", DisplayKind::TwoDecimals},
    {"Magn Field Str Y ", "mG", DisplayKind::TwoDecimals},
    {"Magn Field Str Z ", "mG", DisplayKind::TwoDecimals},
    {"Ang Velocity X ", "rad/s", DisplayKind::TwoDecimals},
    {"Ang Velocity Y ", "rad/s", DisplayKind::TwoDecimals},
    {"Ang Velocity Z ", "rad/s", DisplayKind::TwoDecimals},
    {"TorqCoil Curr X", "mA", DisplayKind::TwoDecimals},
    {"TorqCoil Curr Y", "mA", DisplayKind::TwoDecimals},
    {"TorqCoil Curr Z", "mA", DisplayKind::TwoDecimals},
    {"TorqCoil Temp X", "C", DisplayKind::NotAvailable},
    {"TorqCoil Temp Y", "C", DisplayKind::NotAvailable},
    {"TorqCoil Temp Z", "C", DisplayKind::NotAvailable},
    {"ReacWheel Stat X", "", DisplayKind::OnOff},
    {"ReacWheel Stat Y", "", DisplayKind::OnOff},
    {"ReacWheel Stat Z", "", DisplayKind::OnOff},
    {"TorqCoil Stat X", "", DisplayKind::OnOff},
    {"TorqCoil Stat Y", "", DisplayKind::OnOff},
    {"TorqCoil Stat Z", "", DisplayKind::OnOff},
    {"X Link", "", DisplayKind::OnOff},
    {"HDR 436.25MHz", "", DisplayKind::OnOff},
    {"LDR 1k2 125.43MHz", "", DisplayKind::OnOff},
    {"LDR 9k6 436.25MHz", "", DisplayKind::OnOff},
    {"Camera Status", "", DisplayKind::OnOff},
    {"SunSensor IF Stat", "", DisplayKind::OnOff},
    {"VN-100 Status", "", DisplayKind::OnOff},
    {"GPS Board Stat", "", DisplayKind::OnOff},
}};

}  // namespace velmora4
