// The command line streams: each record becomes a CSV line as it is decoded, so a log of any
// size is written in constant memory.
#include "decode_command.h"

#include <algorithm>
#include <charconv>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>

#include "batch.h"
#include "csv_writer.h"
#include "decode_summary.h"
#include "export_naming.h"
#include "field_catalogue.h"
#include "field_readers.h"
#include "input_file.h"
#include "output_file.h"
#include "text_report.h"
#include "tnc_link.h"
#include "value_text.h"
#include "velmora4/version.h"

namespace velmora4 {
namespace {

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

FieldTexts reportValueTexts(const TelemetryRecord& record, const std::string& separator) {
  FieldTexts texts;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    texts[i] = valueText(FieldCatalogue[i].kind, record.values[i], separator).value_or("");
  }
  return texts;
}

// Opens every input once and puts them in the run's order; false after telling each one that
// cannot be read, in the order given.
bool openInputs(const std::vector<std::string>& paths, std::vector<InputFile>& inputs, std::ostream& err) {
  bool allOpen = true;
  for (const std::string& path : paths) {
    const InputFile& input = inputs.emplace_back(path);
    if (!input.isOpen()) {
      tell(err) << "cannot read " << path << ": " << input.error() << '\n';
      allOpen = false;
    }
  }
  std::stable_sort(inputs.begin(), inputs.end(),
                   [](const InputFile& a, const InputFile& b) { return selectionLess(a.path(), b.path()); });
  return allOpen;
}

// The input that `outputPath` would overwrite, compared by device and inode; null when none.
const InputFile* inputOverwrittenBy(const std::string& outputPath, const std::vector<InputFile>& inputs) {
  const std::optional<FileIdentity> target = identityOf(outputPath);
  if (!target) return nullptr;
  for (const InputFile& input : inputs) {
    if (input.identity() == target) return &input;
  }
  return nullptr;
}

}  // namespace

std::ostream& tell(std::ostream& err) { return err << "velmora4-decode: "; }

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
    } else if (arg == "-v" || arg == "--verbose") {
      options.verbose = true;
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
  if (options.kissTcp && !parseTncEndpoint(*options.kissTcp, error)) return std::nullopt;
  if (options.kissTcp && (!options.inputs.empty() || options.reportRecord)) {
    error = "--kiss-tcp takes no input files and no --tlm";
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

  std::vector<InputFile> inputs;
  if (!openInputs(options.inputs, inputs, err)) return kExitFailure;

  // The sink and the stream first; then one path for every kind of output.
  const std::string& namingInput = inputs.back().path();
  const bool toStdout = options.output ? *options.output == "-" : namingInput == kStandardInputName;
  const std::string outputPath =
      options.output ? *options.output : exportPathFor(namingInput, options.reportRecord ? ".tlm" : ".csv");
  std::optional<OutputFile> file;
  if (!toStdout) {
    if (const InputFile* input = inputOverwrittenBy(outputPath, inputs)) {
      tell(err) << "would overwrite the input " << input->path() << '\n';
      return kExitFailure;
    }
    file.emplace(outputPath);
    if (!file->isOpen()) {
      tell(err) << "cannot write " << file->commit().error << '\n';
      return kExitFailure;
    }
  }
  std::ostream& stream = file ? file->stream() : out;

  DecodingState state;
  CsvLineSink csvSink(stream, decimalSeparator);
  PickRecordSink reportSink(options.reportRecord.value_or(0));
  DecodeOptions decodeOptions;
  decodeOptions.sink = options.reportRecord ? static_cast<RecordSink*>(&reportSink) : &csvSink;
  if (options.verbose) {
    decodeOptions.onWarning = [&err, &state](const FrameWarning& warning) {
      err << state.currentInputPath << ':' << warning.offset << ": " << warningText(warning) << '\n';
    };
  }
  if (!options.reportRecord) writeCsvHeader(stream, catalogueCaptions());

  const RunOutcome run = decodeRun(state, inputs, decodeOptions, {});
  if (!options.quiet) {
    const std::string summary = problemSummary(run.counts);
    if (!summary.empty()) tell(err) << summary << '\n';
  }
  for (const auto& [path, reason] : run.failures) tell(err) << "cannot read " << path << ": " << reason << '\n';
  if (!run.failures.empty()) return kExitFailure;  // a file is discarded, not committed

  if (options.reportRecord) {
    if (!reportSink.picked()) {
      tell(err) << "there is no record " << *options.reportRecord << ": the run has " << reportSink.count()
                << " record" << (reportSink.count() == 1 ? "" : "s") << '\n';
      return kExitFailure;
    }
    writeTextReport(stream, kReportTitle, catalogueCaptions(), reportValueTexts(*reportSink.picked(), decimalSeparator),
                    catalogueUnits());
  }

  if (!file) {
    if (!out.flush()) {
      tell(err) << "cannot write to standard output\n";
      return kExitFailure;
    }
    return kExitOk;
  }
  const WriteResult written = file->commit();
  if (!written.ok) {
    tell(err) << "cannot write " << written.error << '\n';
    return kExitFailure;
  }
  // Not into the output itself, as with -o /dev/stdout.
  if (identityOf(outputPath) != identityOf("/dev/stdout")) out << outputPath << " has been written\n";
  return kExitOk;
}

}  // namespace velmora4
