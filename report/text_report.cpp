// Columns are padded, never cut: an over-long text shifts the rest of its line.
#include "text_report.h"

#include <string>

#include "field_readers.h"

namespace velmora4 {

void writeTextReport(std::ostream& out, std::string_view title, const FieldTexts& captions,
                     const FieldTexts& valueTexts, const FieldTexts& units) {
  std::string text;
  text.append(title).append("\r\n");
  text.append(56, '=').append("\r\n");
  text.append("\r\n");
  for (std::size_t i = 0; i + 1 < kFieldCount; i += 2) {
    text += PadRight(captions[i], 32);
    text += PadRight(valueTexts[i], 10);
    text += PadRight(units[i], 10);
    text += " |  ";
    text += PadRight(captions[i + 1], 32);
    text += PadRight(valueTexts[i + 1], 10);
    text += PadRight(units[i + 1], 8);
    text += "\r\n";
  }
  out << text;
}

}  // namespace velmora4
