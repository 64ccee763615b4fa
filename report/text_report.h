// The fixed-width text report of one record: a title, a rule of 56 "=", an empty line, then
// fields 0 to 41 in pairs, one pair a line. Field 42 is not part of the report.
#pragma once

#include <ostream>
#include <string_view>

#include "csv_writer.h"
#include "velmora4/version.h"

namespace velmora4 {

inline constexpr std::string_view kReportTitle = kProgramTitle;

// The texts are those the window shows: captions, value box texts and units.
void writeTextReport(std::ostream& out, std::string_view title, const FieldTexts& captions,
                     const FieldTexts& valueTexts, const FieldTexts& units);

}  // namespace velmora4
