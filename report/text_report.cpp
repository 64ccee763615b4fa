// SPDX-License-Identifier: GPL-3.0-or-later
// Columns are padded, never cut: an over-long text shifts the rest of its line.
#include "report/text_report.h"

#include <string>

#include "decoder/text_conversions.h"

namespace velmora4 {

void writeTextReport(std::ostream& out, std::string_view title, const FieldTexts& captions,
                     const FieldTexts& valueTexts, const FieldTexts& units) {
  // The whole report is built in one string and written with a single insertion.
  std::string text;
  text.append(title).append("\r\n");
  text.append(kReportRuleWidth, '=').append("\r\n");
  text.append("\r\n");
  // Fields go two to a line; when kFieldCount is odd, the last field has no partner and is left
  // out.
  for (std::size_t i = 0; i + 1 < kFieldCount; i += 2) {
    text += PadRight(captions[i], kReportCaptionWidth);
    text += PadRight(valueTexts[i], kReportValueWidth);
    text += PadRight(units[i], kReportUnitWidth);
    // A bar parts the left field of the pair from the right one.
    text += " |  ";
    text += PadRight(captions[i + 1], kReportCaptionWidth);
    text += PadRight(valueTexts[i + 1], kReportValueWidth);
    // The right field's unit ends the line, so it has its own width.
    text += PadRight(units[i + 1], kReportLastUnitWidth);
    text += "\r\n";
  }
  out << text;
}

}  // namespace velmora4
