// The command line streams: each record becomes a CSV line as it is decoded, so a log of any
// size is written in constant memory.
#include "decode_command.h"

#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <memory>

#include "batch.h"
#include "csv_writer.h"
#include "decode_summary.h"
#include "export_naming.h"
#include "field_catalogue.h"
#include "field_readers.h"
#include "influx_upload.h"
#include "output_file.h"
#include "text_report.h"
#include "value_text.h"
#include "velmora4/version.h"

namespace velmora4 {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Counts the records and keeps the one the report is for.
class PickRecordSink final : public RecordSink {
 public:
  explicit PickRecordSink(long long wanted) : wanted_(wanted) {}
  TelemetryRecord* nextRecord() override { return &scratch_; }
  void recordDone() override {
    if (++count_ == wanted_) picked_ = scratch_;
  }
  [[nodiscard]] long long count() const { return count_; }
  [[nodiscard]] const std::optional<TelemetryRecord>& picked() const { return picked_; }

 private:
  long long wanted_;
  long long count_ = 0;
  TelemetryRecord scratch_;
  std::optional<TelemetryRecord> picked_;
};

// Opening and reading one byte tells an unreadable input (missing, no right, a folder) apart.
std::string unreadableReason(const std::string& path) {
  errno = 0;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return std::strerror(errno ? errno : ENOENT);
  errno = 0;
  std::fgetc(file.get());
  if (std::ferror(file.get())) return std::strerror(errno ? errno : EIO);
  return {};
}

FieldTexts reportValueTexts(const TelemetryRecord& record, const std::string& separator) {
  FieldTexts texts;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    texts[i] = valueText(FieldCatalogue[i].kind, record.values[i], separator).value_or("");
  }
  return texts;
}

void reportProblems(const RunOutcome& run, bool quiet, std::ostream& err) {
  if (quiet) return;
  const std::string summary = problemSummary(run.counts);
  if (!summary.empty()) err << "velmora4-decode: " << summary << '\n';
}

void reportLeftOut(const FormattedOutput& formatted, bool quiet, std::ostream& err) {
  const std::string leftOut = formatted.leftOut();
  if (!quiet && !leftOut.empty()) err << "velmora4-decode: " << leftOut << '\n';
}

}  // namespace

std::optional<DecodeCommandOptions> parseDecodeArguments(const std::vector<std::string>& args,
                                                         std::string& error) {
  DecodeCommandOptions options;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const auto value = [&](const char* name) -> const std::string* {
      if (i + 1 >= args.size()) {
        error = std::string(name) + " needs a value";
        return nullptr;
      }
      return &args[++i];
    };
    if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
      options.inputs.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-h" || arg == "--help") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "-q" || arg == "--quiet") {
      options.quiet = true;
    } else if (arg == "-o" || arg == "--output") {
      const std::string* v = value("-o");
      if (!v) return std::nullopt;
      options.output = *v;
    } else if (arg == "--kiss-tcp") {
      const std::string* v = value("--kiss-tcp");
      if (!v) return std::nullopt;
      options.kissTcp = *v;
    } else if (arg == "--log") {
      const std::string* v = value("--log");
      if (!v) return std::nullopt;
      options.log = *v;
    } else if (arg == "--format") {
      const std::string* v = value("--format");
      if (!v) return std::nullopt;
      const auto format = parseOutputFormat(*v);
      if (!format) {
        error = "--format is csv, influx or jsonl, not '" + *v + "'";
        return std::nullopt;
      }
      options.format = *format;
    } else if (arg == "--influx-url") {
      const std::string* v = value("--influx-url");
      if (!v) return std::nullopt;
      options.influxUrl = *v;
    } else if (arg == "--influx-queue") {
      const std::string* v = value("--influx-queue");
      if (!v) return std::nullopt;
      const auto n = parseWholeNumber(*v);
      if (!n || *n < 1 || *n > 100'000'000) {
        error = "--influx-queue needs a number of lines from 1 to 100000000, not '" + *v + "'";
        return std::nullopt;
      }
      options.influxQueue = static_cast<std::size_t>(*n);
    } else if (arg == "--tlm") {
      const std::string* v = value("--tlm");
      if (!v) return std::nullopt;
      const auto n = parseWholeNumber(*v);
      if (!n || *n < 1 || *n > static_cast<std::uint64_t>(std::numeric_limits<long long>::max())) {
        error = "--tlm needs a record number from 1 on, not '" + *v + "'";
        return std::nullopt;
      }
      options.reportRecord = static_cast<long long>(*n);
    } else {
      error = "unknown option '" + arg + "'";
      return std::nullopt;
    }
  }
  if (options.kissTcp && (!options.inputs.empty() || options.reportRecord)) {
    error = "--kiss-tcp takes no input files and no --tlm";
    return std::nullopt;
  }
  if (options.reportRecord && options.format != OutputFormat::Csv) {
    error = "--tlm writes a text report; it takes no --format";
    return std::nullopt;
  }
  if (options.influxUrl && (options.output || options.reportRecord || options.format != OutputFormat::Csv)) {
    error = "--influx-url sends line protocol to the server; it takes no -o, --format or --tlm";
    return std::nullopt;
  }
  if (options.influxQueue && !options.influxUrl) {
    error = "--influx-queue goes with --influx-url";
    return std::nullopt;
  }
  if (options.log && !options.kissTcp) {
    error = "--log goes with --kiss-tcp";
    return std::nullopt;
  }
  if (!options.help && !options.version && !options.kissTcp && options.inputs.empty()) {
    error = "no input file";
    return std::nullopt;
  }
  return options;
}

int runDecodeCommand(const DecodeCommandOptions& options, const std::string& decimalSeparator,
                     std::ostream& out, std::ostream& err) {
  if (options.help) {
    out << kDecodeUsage;
    return kExitOk;
  }
  if (options.version) {
    out << kVersion << '\n';
    return kExitOk;
  }

  bool allReadable = true;
  for (const std::string& path : options.inputs) {
    const std::string reason = unreadableReason(path);
    if (!reason.empty()) {
      err << "velmora4-decode: cannot read " << path << ": " << reason << '\n';
      allReadable = false;
    }
  }
  if (!allReadable) return kExitFailure;

  const std::vector<std::string> inputs = sortedSelection(options.inputs);
  const bool toStdout = options.output == "-";
  const std::string outputPath =
      options.output ? *options.output
                     : exportPathFor(inputs.back(), options.reportRecord ? ".tlm" : outputExtension(options.format));

  DecodingState state;
  const auto reportRunFailures = [&](const RunOutcome& run) {
    for (const auto& [path, reason] : run.failures) {
      err << "velmora4-decode: cannot read " << path << ": " << reason << '\n';
    }
    return run.failures.empty();
  };

  if (options.influxUrl) {
    const auto upload = InfluxUpload::start(*options.influxUrl, options.influxQueue.value_or(kDefaultQueueLines),
                                            false, err);
    if (!upload) return kExitUsage;
    const RunOutcome run = decodeRun(state, inputs, {&upload->sink(), {}, upload->stop()});
    reportProblems(run, options.quiet, err);
    const int status = upload->finish(options.quiet, out);
    return reportRunFailures(run) ? status : kExitFailure;
  }

  if (options.reportRecord) {
    PickRecordSink sink(*options.reportRecord);
    const RunOutcome run = decodeRun(state, inputs, {&sink, {}});
    reportProblems(run, options.quiet, err);
    if (!reportRunFailures(run)) return kExitFailure;
    if (!sink.picked()) {
      err << "velmora4-decode: there is no record " << *options.reportRecord << ": the run has "
          << sink.count() << " record" << (sink.count() == 1 ? "" : "s") << '\n';
      return kExitFailure;
    }
    const FieldTexts values = reportValueTexts(*sink.picked(), decimalSeparator);
    const auto fill = [&](std::ostream& stream) {
      writeTextReport(stream, kReportTitle, catalogueCaptions(), values, catalogueUnits());
    };
    if (toStdout) {
      fill(out);
      out.flush();
      return out ? kExitOk : kExitFailure;
    }
    const WriteResult written = writeOutputFile(outputPath, fill);
    if (!written.ok) {
      err << "velmora4-decode: cannot write " << written.error << '\n';
      return kExitFailure;
    }
    out << outputPath << " has been written\n";
    return kExitOk;
  }

  if (toStdout) {
    FormattedOutput formatted(options.format, out, decimalSeparator, false);
    const RunOutcome run = decodeRun(state, inputs, {&formatted.sink(), {}});
    out.flush();
    reportProblems(run, options.quiet, err);
    reportLeftOut(formatted, options.quiet, err);
    if (!reportRunFailures(run)) return kExitFailure;
    if (!out) {
      err << "velmora4-decode: cannot write to standard output\n";
      return kExitFailure;
    }
    return kExitOk;
  }

  OutputFile file(outputPath);
  RunOutcome run;
  if (file.isOpen()) {
    FormattedOutput formatted(options.format, file.stream(), decimalSeparator, false);
    run = decodeRun(state, inputs, {&formatted.sink(), {}});
    reportProblems(run, options.quiet, err);
    reportLeftOut(formatted, options.quiet, err);
    if (!reportRunFailures(run)) return kExitFailure;  // the file is discarded, not committed
  }
  const WriteResult written = file.commit();
  if (!written.ok) {
    err << "velmora4-decode: cannot write " << written.error << '\n';
    return kExitFailure;
  }
  out << outputPath << " has been written\n";
  return kExitOk;
}

}  // namespace velmora4
