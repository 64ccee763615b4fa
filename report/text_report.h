// SPDX-License-Identifier: GPL-3.0-or-later
// The fixed-width text report of one record: a title, a rule of 56 "=", an empty line, then
// fields 0 to 41 in pairs, one pair a line. Field 42 is not part of the report.
#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>

#include "report/csv_writer.h"
#include "velmora4/version.h"

namespace velmora4 {

inline constexpr std::string_view kReportTitle = kProgramTitle;

// Column widths in characters (texts are padded to them, never cut), and the title's rule.
inline constexpr std::int16_t kReportCaptionWidth = 32;
inline constexpr std::int16_t kReportValueWidth = 10;
inline constexpr std::int16_t kReportUnitWidth = 10;      // the left field's unit
inline constexpr std::int16_t kReportLastUnitWidth = 8;   // the right field's unit, ending the line
inline constexpr std::size_t kReportRuleWidth = 56;

// The texts are those the window shows: captions, value box texts and units.
void writeTextReport(std::ostream& out, std::string_view title, const FieldTexts& captions,
                     const FieldTexts& valueTexts, const FieldTexts& units);

}  // namespace velmora4
