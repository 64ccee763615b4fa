// SPDX-License-Identifier: GPL-3.0-or-later
// The formats the command line writes a run in: CSV (the window's export), line protocol for
// time-series databases, JSON lines for scripts.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <streambuf>
#include <string_view>
#include <vector>

#include "decoder/kiss_decoder.h"

namespace velmora4 {

enum class OutputFormat { Csv, Influx, Jsonl };

// "csv", "influx" or "jsonl".
[[nodiscard]] std::optional<OutputFormat> parseOutputFormat(std::string_view name);
// The extension of the file named after the input: ".csv", ".lp", ".jsonl".
[[nodiscard]] const char* outputExtension(OutputFormat format);

// A run's output on a stream: the CSV header is written at once, then each record's line as it
// is decoded. Live, every line is flushed and a frame without a usable stamp takes its receive
// time in line protocol.
class FormattedOutput {
 public:
  FormattedOutput(OutputFormat format, std::ostream& out, std::string decimalSeparator, bool live);
  ~FormattedOutput();
  FormattedOutput(const FormattedOutput&) = delete;
  FormattedOutput& operator=(const FormattedOutput&) = delete;

  [[nodiscard]] RecordSink& sink() { return *sink_; }
  // Merged stations' runs: the files that heard the next records. Line protocol tells their
  // number, JSON lines their names; the CSV stays as it is.
  void setHeardBy(const std::vector<std::string>* files);
  // What the format had to leave out, for standard error; empty when nothing.
  [[nodiscard]] std::string leftOut() const;

 private:
  std::unique_ptr<RecordSink> sink_;
  std::function<std::string()> leftOut_;
  std::function<void(const std::vector<std::string>*)> setHeardBy_;
};

// Standard output cannot take back what it was given. While it is not known whether a run
// writes anything at all (a --records range may lie past its end), what the format writes
// first (the CSV header) waits here; the first record that reaches `sink()` lets it out.
class HeldOutput final : private std::streambuf, public RecordSink {
 public:
  explicit HeldOutput(std::ostream& out) : stream_(this), out_(out) {}
  // The stream to write the output to.
  [[nodiscard]] std::ostream& stream() { return stream_; }
  // The records for `next`; the first lets the held text out.
  void setNext(RecordSink& next) { next_ = &next; }
  void release();

  TelemetryRecord* nextRecord() override;
  void recordDone() override { next_->recordDone(); }
  void recordPassedOver(const TelemetryRecord& record) override { next_->recordPassedOver(record); }

 private:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

  std::ostream stream_;
  std::ostream& out_;
  RecordSink* next_ = nullptr;
  std::string held_;
  bool released_ = false;
};

}  // namespace velmora4
