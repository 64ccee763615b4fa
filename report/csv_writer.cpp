// Lines are built in one reused string and written whole; the values are the stored numbers
// in the "0.00" pattern, whatever the record view shows for them.
#include "csv_writer.h"

#include "field_catalogue.h"
#include "value_text.h"

namespace velmora4 {
namespace {
constexpr std::string_view kLineEnd = "\r\n";
}  // namespace

FieldTexts catalogueCaptions() {
  FieldTexts texts;
  for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = std::string(FieldCatalogue[i].caption);
  return texts;
}

FieldTexts catalogueUnits() {
  FieldTexts texts;
  for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = std::string(FieldCatalogue[i].unit);
  return texts;
}

void writeCsvHeader(std::ostream& out, const FieldTexts& captions) {
  std::string line;
  for (const std::string& caption : captions) {
    line += caption;
    line += ';';
  }
  line += kLineEnd;
  out << line;
}

void writeCsvLine(std::ostream& out, const TelemetryRecord& record, std::string_view decimalSeparator) {
  std::string line;
  line.reserve(512);
  for (const double value : record.values) {
    appendTwoDecimals(line, value, decimalSeparator);
    line += ';';
  }
  line += kLineEnd;
  out << line;
}

void writeCsv(std::ostream& out, const FieldTexts& captions,
              std::span<const TelemetryRecord> records, std::string_view decimalSeparator) {
  writeCsvHeader(out, captions);
  for (const TelemetryRecord& record : records) writeCsvLine(out, record, decimalSeparator);
}

void CsvLineSink::recordDone() {
  writeCsvLine(out_, record_, separator_);
  if (flush_) out_.flush();
}

}  // namespace velmora4
