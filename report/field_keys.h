// SPDX-License-Identifier: GPL-3.0-or-later
// Machine names of the 43 fields, for outputs keyed by name (line protocol, JSON lines).
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "decoder/record_table.h"

namespace velmora4 {

// A caption as a key: ASCII letters lower-cased, digits kept, every run of other characters
// (blanks, signs, points) one "_", none at either end. "Batt #1 Voltage  " gives batt_1_voltage.
[[nodiscard]] std::string fieldKey(std::string_view caption);

// The keys of the field catalogue, in field order.
[[nodiscard]] const std::array<std::string, kFieldCount>& catalogueFieldKeys();

}  // namespace velmora4
