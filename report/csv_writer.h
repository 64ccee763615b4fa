// SPDX-License-Identifier: GPL-3.0-or-later
// The CSV file of a run: a header of the 43 captions, then one line of 43 numbers per record,
// every field followed by ";", lines ended by CR LF.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <ostream>
#include <span>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "decoder/kiss_decoder.h"
#include "decoder/record_table.h"

namespace velmora4 {

using FieldTexts = std::array<std::string, kFieldCount>;

// Captions and units of the field catalogue, as UTF-8 texts.
[[nodiscard]] FieldTexts catalogueCaptions();
[[nodiscard]] FieldTexts catalogueUnits();

// Formats records into CSV lines in one buffer kept for all lines.
class CsvLineFormatter {
 public:
  explicit CsvLineFormatter(std::string decimalSeparator);
  // The record's line, CR LF included; valid until the next call.
  [[nodiscard]] std::string_view line(const TelemetryRecord& record);

 private:
  std::string separator_;
  std::vector<char> buffer_;
};

void writeCsvHeader(std::ostream& out, const FieldTexts& captions);
void writeCsvLine(std::ostream& out, const TelemetryRecord& record, std::string_view decimalSeparator);
void writeCsv(std::ostream& out, const FieldTexts& captions,
              std::span<const TelemetryRecord> records, std::string_view decimalSeparator);
// Told after every kCsvProgressEvery records: the records written so far and the bytes of their
// lines. Returning false stops the writing there.
using CsvProgress = std::function<bool(std::uint64_t records, std::uint64_t bytes)>;
inline constexpr std::uint64_t kCsvProgressEvery = 4096;

// Records first..last of a run's table; false when `progress` stopped it before the end.
bool writeCsv(std::ostream& out, const FieldTexts& captions, const RecordColumns& table, int first, int last,
              std::string_view decimalSeparator, const CsvProgress& progress = {});
// Several runs of records {first, last}, one after another under one header.
bool writeCsv(std::ostream& out, const FieldTexts& captions, const RecordColumns& table,
              std::span<const std::pair<int, int>> runs, std::string_view decimalSeparator,
              const CsvProgress& progress = {});

// Writes each decoded record's CSV line at once: a run of any length in constant memory. With
// `flushEachLine`, a reader of the output sees every line as soon as its frame arrived.
class CsvLineSink final : public RecordSink {
 public:
  CsvLineSink(std::ostream& out, std::string decimalSeparator, bool flushEachLine = false)
      : out_(out), formatter_(std::move(decimalSeparator)), flush_(flushEachLine) {}
  TelemetryRecord* nextRecord() override { return &record_; }
  void recordDone() override;

 private:
  std::ostream& out_;
  CsvLineFormatter formatter_;
  bool flush_;
  TelemetryRecord record_;
};

// Appends each decoded record's CSV line to a text (a piece of a file decoded on its own thread).
class CsvTextSink final : public RecordSink {
 public:
  CsvTextSink(std::string& text, std::string decimalSeparator)
      : text_(text), formatter_(std::move(decimalSeparator)) {}
  TelemetryRecord* nextRecord() override { return &record_; }
  void recordDone() override { text_ += formatter_.line(record_); }

 private:
  std::string& text_;
  CsvLineFormatter formatter_;
  TelemetryRecord record_;
};

}  // namespace velmora4
