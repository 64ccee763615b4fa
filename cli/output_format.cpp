// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/output_format.h"

#include "decoder/stamp_time.h"
#include "report/csv_writer.h"
#include "report/json_lines.h"
#include "report/line_protocol.h"

namespace velmora4 {

std::optional<OutputFormat> parseOutputFormat(std::string_view name) {
  if (name == "csv") return OutputFormat::Csv;
  if (name == "influx") return OutputFormat::Influx;
  if (name == "jsonl") return OutputFormat::Jsonl;
  return std::nullopt;
}

const char* outputExtension(OutputFormat format) {
  switch (format) {
    case OutputFormat::Csv: return ".csv";
    case OutputFormat::Influx: return ".lp";
    case OutputFormat::Jsonl: return ".jsonl";
  }
  // Reached only if `format` holds a value outside the three enumerators; the switch has no
  // default, so a compiler can warn about an enumerator without a case.
  return ".csv";
}

FormattedOutput::FormattedOutput(OutputFormat format, std::ostream& out, std::string decimalSeparator,
                                 bool live) {
  switch (format) {
    case OutputFormat::Csv:
      writeCsvHeader(out, catalogueCaptions());
      // Live, the header is pushed out at once, so a reader of the stream sees it before the first
      // record.
      if (live) out.flush();
      sink_ = std::make_unique<CsvLineSink>(out, std::move(decimalSeparator), live);
      break;
    case OutputFormat::Influx: {
      auto lines = std::make_unique<LineProtocolSink>(
          [&out, live](std::string_view line) {
            out << line;
            if (live) out.flush();
          },
          live ? LineProtocolSink::Clock(millisecondsNow) : LineProtocolSink::Clock());
      // The pointer stays valid after `lines` is moved into sink_, because only the unique_ptr
      // moves, not the sink. The lambdas that capture it live in this object, as sink_ does.
      LineProtocolSink* counted = lines.get();
      // Only line protocol sets leftOut_, so leftOut() is empty for CSV and JSON lines; CSV sets
      // no setHeardBy_ either.
      leftOut_ = [counted] { return leftOutSummary(counted->counts()); };
      setHeardBy_ = [counted](const std::vector<std::string>* files) { counted->setHeardBy(files); };
      sink_ = std::move(lines);
      break;
    }
    case OutputFormat::Jsonl: {
      auto lines = std::make_unique<JsonLinesSink>(out, live);
      setHeardBy_ = [sink = lines.get()](const std::vector<std::string>* files) { sink->setHeardBy(files); };
      sink_ = std::move(lines);
      break;
    }
  }
}

FormattedOutput::~FormattedOutput() = default;

void FormattedOutput::setHeardBy(const std::vector<std::string>* files) {
  if (setHeardBy_) setHeardBy_(files);
}

std::string FormattedOutput::leftOut() const { return leftOut_ ? leftOut_() : std::string(); }

void HeldOutput::release() {
  // A second call returns at once, so the held text goes out exactly once.
  if (released_) return;
  released_ = true;
  out_.write(held_.data(), static_cast<std::streamsize>(held_.size()));
  held_.clear();
}

TelemetryRecord* HeldOutput::nextRecord() {
  release();
  return next_->nextRecord();
}

HeldOutput::int_type HeldOutput::overflow(int_type c) {
  // EOF given to overflow is a request to flush, not a character; not_eof reports success.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char ch = traits_type::to_char_type(c);
  // A single character takes the xsputn path, so it is held or passed on by the same rule.
  return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
}

std::streamsize HeldOutput::xsputn(const char* s, std::streamsize n) {
  if (!released_) {
    // Before release, everything is kept in memory and reported as written; nothing reaches out_.
    held_.append(s, static_cast<std::size_t>(n));
    return n;
  }
  out_.write(s, n);
  // After release, a failing out_ reports no characters written, and that puts stream_ into a
  // failed state.
  return out_ ? n : 0;
}

// Before release, a flush has nothing to do and succeeds; after it, a failed flush of out_ returns
// -1.
int HeldOutput::sync() { return released_ && !out_.flush() ? -1 : 0; }

}  // namespace velmora4
