// The formats the command line writes a run in: CSV (the window's export), line protocol for
// time-series databases, JSON lines for scripts.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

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
  // What the format had to leave out, for standard error; empty when nothing.
  [[nodiscard]] std::string leftOut() const;

 private:
  std::unique_ptr<RecordSink> sink_;
  std::function<std::string()> leftOut_;
};

}  // namespace velmora4
