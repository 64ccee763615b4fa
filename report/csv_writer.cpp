// SPDX-License-Identifier: GPL-3.0-or-later
// Lines are built in one reused string and written whole; the values are the stored numbers
// in the "0.00" pattern, whatever the record view shows for them.
#include "report/csv_writer.h"

#include <algorithm>

#include "decoder/field_catalogue.h"
#include "decoder/value_text.h"

namespace velmora4 {
namespace {
// CR LF ends every header and record line alike.
constexpr std::string_view kLineEnd = "\r\n";
}  // namespace

// Positions in FieldCatalogue match those in FieldTexts, so the catalogue must have at least
// texts.size() entries.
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

// Every caption, the last included, is followed by ';'. The whole header is built first and then
// written with a single insertion.
void writeCsvHeader(std::ostream& out, const FieldTexts& captions) {
  std::string line;
  for (const std::string& caption : captions) {
    line += caption;
    line += ';';
  }
  line += kLineEnd;
  out << line;
}

// The buffer is sized for the worst case: for each field the room of a two-decimal number, the
// decimal separator and the ';', plus the line end. buffer_ reads separator_.size(), so separator_
// must be initialised first.
CsvLineFormatter::CsvLineFormatter(std::string decimalSeparator)
    : separator_(std::move(decimalSeparator)),
      buffer_(kFieldCount * (kTwoDecimalsRoom + separator_.size() + 1) + kLineEnd.size()) {}

// The view points into buffer_ and stays valid only until the next call to line() or the end of
// the formatter.
std::string_view CsvLineFormatter::line(const TelemetryRecord& record) {
  char* p = writeTwoDecimalsEach(buffer_.data(), record.values, separator_, ';');
  p = std::copy(kLineEnd.begin(), kLineEnd.end(), p);
  return {buffer_.data(), static_cast<std::size_t>(p - buffer_.data())};
}

void writeCsvLine(std::ostream& out, const TelemetryRecord& record, std::string_view decimalSeparator) {
  // A formatter and its buffer are made for each call, and the line is written before the
  // formatter goes.
  CsvLineFormatter formatter{std::string(decimalSeparator)};  // the line lives in its buffer
  const std::string_view line = formatter.line(record);
  out.write(line.data(), static_cast<std::streamsize>(line.size()));
}

void writeCsv(std::ostream& out, const FieldTexts& captions,
              std::span<const TelemetryRecord> records, std::string_view decimalSeparator) {
  writeCsvHeader(out, captions);
  CsvLineFormatter formatter{std::string(decimalSeparator)};
  for (const TelemetryRecord& record : records) {
    const std::string_view line = formatter.line(record);
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
  }
}

bool writeCsv(std::ostream& out, const FieldTexts& captions, const RecordColumns& table, int first, int last,
              std::string_view decimalSeparator, const CsvProgress& progress) {
  const std::pair<int, int> run{first, last};
  return writeCsv(out, captions, table, std::span(&run, 1), decimalSeparator, progress);
}

// Records are numbered from 1, and each run is clamped to 1 through table.size(). For example, the
// run 0 to 5 on a table of 3 writes records 1 to 3. A reversed run writes nothing, and overlapping
// runs write the same records twice.
bool writeCsv(std::ostream& out, const FieldTexts& captions, const RecordColumns& table,
              std::span<const std::pair<int, int>> runs, std::string_view decimalSeparator,
              const CsvProgress& progress) {
  writeCsvHeader(out, captions);
  CsvLineFormatter formatter{std::string(decimalSeparator)};
  TelemetryRecord record;
  std::uint64_t records = 0;
  std::uint64_t bytes = 0;
  for (const auto& [first, last] : runs) {
    for (int n = std::max(first, 1); n <= std::min(last, table.size()); ++n) {
      table.copyRecord(n, record);
      const std::string_view line = formatter.line(record);
      out.write(line.data(), static_cast<std::streamsize>(line.size()));
      bytes += line.size();
      // Records are counted only when a progress callback is set. When it returns false the export
      // stops and false is returned, and the lines already written stay.
      if (progress && ++records % kCsvProgressEvery == 0 && !progress(records, bytes)) return false;
    }
  }
  return true;
}

void CsvLineSink::recordDone() {
  const std::string_view line = formatter_.line(record_);
  out_.write(line.data(), static_cast<std::streamsize>(line.size()));
  // With flush_ set, each record reaches the stream's target as soon as it is done.
  if (flush_) out_.flush();
}

}  // namespace velmora4
