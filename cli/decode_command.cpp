// SPDX-License-Identifier: GPL-3.0-or-later
// The command line streams: each record becomes a CSV line as it is decoded, so a log of any
// size is written in constant memory.
#include "cli/decode_command.h"

#include "cli/serve_command.h"
#include "cli/write_failure_keeper.h"
#include "run/pass_sink.h"
#include "decoder/printable.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>

#include "cli/influx_upload.h"
#include "cli/influx_writer.h"
#include "run/batch.h"
#include "run/decode_summary.h"
#include "run/station_merge.h"
#include "decoder/field_catalogue.h"
#include "decoder/text_conversions.h"
#include "io/input_file.h"
#include "io/process.h"
#include "run/parallel_decode.h"
#include "io/tnc_link.h"
#include "decoder/value_text.h"
#include "report/csv_writer.h"
#include "report/export_naming.h"
#include "report/frame_dump.h"
#include "report/pass_report.h"
#include "decoder/stamp_time.h"
#include "decoder/frame_fields.h"
#include "io/output_file.h"
#include "io/utf8_path.h"
#include "report/text_report.h"
#include "velmora4/version.h"

namespace velmora4 {
namespace {

// Counts the records and keeps the frame of the one the report or the dump is for, with its
// stamp; only that one is decoded into values.
class PickFrameSink final : public RecordSink {
 public:
  explicit PickFrameSink(long long wanted) : wanted_(wanted) {}
  TelemetryRecord* nextRecord() override { return nullptr; }
  void recordDone() override {}
  [[nodiscard]] bool keepsFrames() const override { return true; }
  bool keepFrame(TelemetryFrame frame, std::string_view stamp) override {
    if (++count_ == wanted_) {
      std::copy(frame.begin(), frame.end(), frame_.begin());
      stamp_.assign(stamp);
      picked_ = true;
    }
    return true;
  }
  [[nodiscard]] long long count() const { return count_; }
  [[nodiscard]] bool picked() const { return picked_; }
  [[nodiscard]] TelemetryFrame frame() const { return frame_; }
  [[nodiscard]] const std::string& stamp() const { return stamp_; }
  [[nodiscard]] std::string_view source() const {
    return {reinterpret_cast<const char*>(frame_.data()) + 1, kSourceLength};  // positions 2..8
  }
  [[nodiscard]] TelemetryRecord record() const {
    TelemetryRecord r{stamp_, std::string(source()), {}};
    decodeFields(frame_.data(), r.values.data());
    return r;
  }

 private:
  long long wanted_;
  long long count_ = 0;
  std::array<std::uint8_t, kTelemetryFrameLength> frame_{};
  std::string stamp_;
  bool picked_ = false;
};

// Longer would join passes days apart: a week says the number is a mistake.
constexpr double kLongestPassGap = 7 * 86400.0;
// Copies of one frame are seconds apart; a pass lasts minutes.
constexpr double kLongestMergeWindow = 3600.0;

// A number of seconds above 0 and up to `most`; none for any other text.
std::optional<double> positiveSeconds(const std::string& text, double most) {
  double seconds = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (ec != std::errc() || end != text.data() + text.size() || !(seconds > 0) || seconds > most) return std::nullopt;
  return seconds;
}

// Ten thousand hours of stamps in an hour: faster than that is no pace at all; 0 says so.
constexpr double kFastestReplay = 10'000'000.0;
constexpr double kSlowestReplay = 0.001;  // slower, the stamps' milliseconds would be years apart

// A replay speed: 0, or from kSlowestReplay to kFastestReplay; none for any other text.
std::optional<double> replaySpeed(const std::string& text) {
  double speed = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), speed);
  if (ec != std::errc() || end != text.data() + text.size() || !(speed >= 0) || speed > kFastestReplay ||
      (speed > 0 && speed < kSlowestReplay)) {
    return std::nullopt;
  }
  return speed;
}

// Damaged frames count in the passes: those the decoder passed over.
bool damages(const FrameWarning& warning) { return passesOver(warning.problem); }


FieldTexts reportValueTexts(const TelemetryRecord& record, const std::string& separator) {
  FieldTexts texts;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    texts[i] = valueText(FieldCatalogue[i].kind, record.values[i], separator).value_or("");
  }
  return texts;
}

}  // namespace

bool openInputs(const std::vector<std::string>& paths, std::vector<InputFile>& inputs, std::ostream& err) {
  bool allOpen = true;
  for (const std::string& path : expandedInputNames(paths)) {
    const InputFile& input = inputs.emplace_back(path);
    if (!input.isOpen()) {
      tell(err) << "cannot read " << printable(path) << ": " << input.error() << '\n';
      allOpen = false;
    }
  }
  std::stable_sort(inputs.begin(), inputs.end(),
                   [](const InputFile& a, const InputFile& b) { return selectionLess(a.path(), b.path()); });
  return allOpen;
}

namespace {

// The input that writing `target` would overwrite, compared by device and inode; null when none.
const InputFile* inputOverwrittenBy(const std::optional<FileIdentity>& target, const std::vector<InputFile>& inputs) {
  if (!target || target->characterDevice) return nullptr;
  for (const InputFile& input : inputs) {
    if (input.identity() == target) return &input;
  }
  return nullptr;
}

// Each file's share of a merged run, and the copies that differ.
void tellStations(const StationMerge& merge, const std::vector<InputFile>& inputs, bool verbose, std::ostream& err) {
  const auto plural = [](std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + ' ' + (n == 1 ? one : many);
  };
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    const StationFigures& f = merge.stations()[k];
    tell(err) << printable(inputs[k].path()) << ": " << plural(f.frames, "frame", "frames") << ", " << f.onlyHere
              << " only it heard, " << plural(f.duplicates, "duplicate", "duplicates") << " of another file\n";
  }
  if (merge.differingCopyCount() == 0) return;
  tell(err) << plural(merge.differingCopyCount(), "pair", "pairs")
            << " of copies differ in one or two bytes; both of each are kept\n";
  if (!verbose) return;
  for (const DifferingCopy& d : merge.differingCopies()) {
    err << printable(inputs[d.fileA].path()) << ':' << d.offsetA << " and " << printable(inputs[d.fileB].path()) << ':'
        << d.offsetB << ": " << plural(static_cast<std::uint64_t>(d.bytes), "byte differs", "bytes differ") << '\n';
  }
  if (merge.differingCopyCount() > merge.differingCopies().size()) {
    tell(err) << "and " << merge.differingCopyCount() - merge.differingCopies().size() << " more pairs\n";
  }
}

void reportLeftOut(const FormattedOutput& formatted, bool quiet, std::ostream& err) {
  const std::string leftOut = formatted.leftOut();
  if (!quiet && !leftOut.empty()) tell(err) << leftOut << '\n';
}

// True for an input beside which no file belongs: a stream, standard input, or a name in /dev
// or /proc (/dev/stdin of a redirected file is a regular file, but /dev is no place for its CSV).
bool namesNoFolder(const InputFile& input) {
  const std::string& path = input.path();
  return input.isStream() || path == kStandardInputName || path.starts_with("/dev/") || path.starts_with("/proc/");
}

// Counts the records on their way to the sink, for the meter.
class CountingSink final : public RecordSink {
 public:
  explicit CountingSink(RecordSink& next) : next_(next) {}
  TelemetryRecord* nextRecord() override { return next_.nextRecord(); }
  void recordDone() override {
    ++count_;
    next_.recordDone();
  }
  void recordPassedOver(const TelemetryRecord& record) override { next_.recordPassedOver(record); }
  // A sink that keeps frames rather than values gets them through here too.
  [[nodiscard]] bool keepsFrames() const override { return next_.keepsFrames(); }
  void frameAt(std::uint64_t offset) override { next_.frameAt(offset); }
  bool keepFrame(TelemetryFrame frame, std::string_view stamp) override {
    ++count_;
    return next_.keepFrame(frame, stamp);
  }
  [[nodiscard]] bool outOfMemory() const override { return next_.outOfMemory(); }
  [[nodiscard]] std::uint64_t count() const { return count_; }

 private:
  RecordSink& next_;
  std::uint64_t count_ = 0;
};

// Feeds the meter run-wide figures from both ways of decoding: a file read in order after
// every few thousand frames (the clock is read no more often than that), a file read in
// pieces after each piece.
class MeterFeed {
 public:
  MeterFeed(ProgressMeter& meter, const std::vector<InputFile>& inputs) : meter_(meter), inputs_(inputs) {}

  RecordSink* counted(RecordSink* sink) { return &counter_.emplace(*sink); }
  void beforeFile() {
    current_ = &inputs_[next_++];
    const std::string& path = current_->path();
    name_ = path == kStandardInputName ? "standard input" : utf8Name(utf8Path(path).filename());
    if (inputs_.size() > 1) name_ += " (" + std::to_string(next_) + " of " + std::to_string(inputs_.size()) + ")";
    recordsAtStart_ = counter_ ? counter_->count() : 0;
  }
  void afterFrame() {
    if (++frames_ % kFramesPerLook != 0 || !current_) return;
    show(current_->bytesRead(), counter_ ? counter_->count() - recordsAtStart_ : 0);
  }
  void afterPiece(const FileOutcome& soFar) { show(soFar.bytesRead, soFar.counts.telemetryFrames); }
  void afterFile(const FileOutcome& outcome) {
    bytesBefore_ += outcome.bytesRead;
    recordsBefore_ += outcome.counts.telemetryFrames;
  }

 private:
  static constexpr std::uint64_t kFramesPerLook = 4096;

  void show(std::uint64_t bytes, std::uint64_t records) {
    meter_.update(name_, bytesBefore_ + bytes, recordsBefore_ + records);
  }

  ProgressMeter& meter_;
  const std::vector<InputFile>& inputs_;
  std::optional<CountingSink> counter_;
  const InputFile* current_ = nullptr;
  std::size_t next_ = 0;
  std::string name_;
  std::uint64_t frames_ = 0;
  std::uint64_t recordsAtStart_ = 0;
  std::uint64_t bytesBefore_ = 0;
  std::uint64_t recordsBefore_ = 0;
};

// Where the lines go when no -o names a file: standard output for a last input that names no
// folder (standard input, /dev/stdin, a pipe or FIFO), as with "-o -".
// A dump is for the terminal or a pipe unless -o names a file.
bool writesToStandardOutput(const DecodeCommandOptions& options, const std::vector<InputFile>& inputs) {
  if (options.output) return *options.output == "-";
  return options.hexdumpRecord || namesNoFolder(inputs.back());
}

// The run's size in bytes; 0 when an input's size is not known before it is read.
std::uint64_t runSize(const std::vector<InputFile>& inputs) {
  std::uint64_t total = 0;
  for (const InputFile& input : inputs) {
    const std::optional<std::uint64_t> size = input.regularFileSize();
    if (!size) return 0;
    total += *size;
  }
  return total;
}

int decodeOpened(const DecodeCommandOptions& options, const std::string& decimalSeparator,
                 const std::optional<FieldLimits>& limits, std::vector<InputFile>& inputs, std::ostream& out,
                 std::ostream& err, ProgressMeter* meter);

}  // namespace

std::ostream& tell(std::ostream& err) { return err << "velmora4-decode: "; }

std::string decodeUsage() {
  std::string usage = kDecodeUsage;
  const auto cut = [&](std::string_view from, std::string_view to) {
    const std::size_t start = usage.find(from);
    if (start != std::string::npos) usage.erase(start, usage.find(to, start) - start);
  };
  if (!influxUploadBuilt()) {
    cut("       velmora4-decode [--kiss-tcp HOST:PORT [--log FILE]] --influx-url", "       velmora4-decode --serve-kiss");
    cut("  --influx-url URL", "  --tlm N");
  }
  const std::string_view locale = "the locale (LC_NUMERIC)";
  usage.replace(usage.find(locale), locale.size(), decimalSeparatorOrigin());
  return usage;
}

std::string standardOutputFailure(const std::ostream& out) {
  // The stream keeps no reason: the keeper the program puts in front of it does, else the
  // failed write left it in errno, if nothing has overwritten it since.
  const auto* keeper = dynamic_cast<const WriteFailureKeeper*>(out.rdbuf());
  const int reason = keeper ? keeper->failure() : errno;
  return reason != 0 ? "standard output: " + standardOutputFailureText(reason) : "standard output";
}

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
      if (v->empty()) {
        error = "-o needs a file name, or '-' for standard output";
        return std::nullopt;
      }
      options.output = *v;
    } else if (arg == "--kiss-tcp") {
      const std::string* v = value("--kiss-tcp");
      if (!v) return std::nullopt;
      options.kissTcp = *v;
    } else if (arg == "--serve-kiss") {
      const std::string* v = value("--serve-kiss");
      if (!v) return std::nullopt;
      options.serveKiss = *v;
    } else if (arg == "--speed") {
      const std::string* v = value("--speed");
      if (!v) return std::nullopt;
      const std::optional<double> speed = replaySpeed(*v);
      if (!speed) {
        error = "--speed needs 0 (as fast as each client reads) or a number from 0.001 to " +
                std::to_string(static_cast<long long>(kFastestReplay)) + ", not " + quotedForMessage(*v);
        return std::nullopt;
      }
      options.speed = speed;
    } else if (arg == "--loop") {
      options.loop = true;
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
    } else if (arg == "--limits") {
      const std::string* v = value("--limits");
      if (!v) return std::nullopt;
      options.limits = *v;
    } else if (arg == "--records") {
      const std::string* v = value("--records");
      if (!v) return std::nullopt;
      options.records = parseRecordRange(*v);
      if (!options.records) {
        error = "--records needs A-B, A- or -B with record numbers from 1 on, A not above B, not '" + *v + "'";
        return std::nullopt;
      }
    } else if (arg == "--passes") {
      options.passes = true;
    } else if (arg == "--merge") {
      options.merge = true;
    } else if (arg == "--merge-window") {
      const std::string* v = value("--merge-window");
      if (!v) return std::nullopt;
      const std::optional<double> seconds = positiveSeconds(*v, kLongestMergeWindow);
      if (!seconds) {
        error = "--merge-window needs seconds above 0 (up to " + std::to_string(static_cast<long long>(kLongestMergeWindow)) +
                "), not '" + *v + "'";
        return std::nullopt;
      }
      options.mergeWindow = seconds;
    } else if (arg == "--pass-gap") {
      const std::string* v = value("--pass-gap");
      if (!v) return std::nullopt;
      const std::optional<double> seconds = positiveSeconds(*v, kLongestPassGap);
      if (!seconds) {
        error = "--pass-gap needs seconds above 0 (up to " + std::to_string(static_cast<long long>(kLongestPassGap)) +
                "), not '" + *v + "'";
        return std::nullopt;
      }
      options.passGap = seconds;
    } else if (arg == "--tlm" || arg == "--hexdump") {
      const std::string* v = value(arg.c_str());
      if (!v) return std::nullopt;
      const auto n = parseWholeNumber(*v);
      if (!n || *n < 1 || *n > static_cast<std::uint64_t>(std::numeric_limits<long long>::max())) {
        error = arg + " needs a record number from 1 on, not '" + *v + "'";
        return std::nullopt;
      }
      std::optional<long long>& record = arg == "--tlm" ? options.reportRecord : options.hexdumpRecord;
      // Two records asked for would print one of them: say so rather than pick.
      if (record) {
        error = arg + " prints one record; it is given twice";
        return std::nullopt;
      }
      record = static_cast<long long>(*n);
    } else {
      error = "unknown option '" + arg + "'";
      return std::nullopt;
    }
  }
  if (options.kissTcp && !parseTncEndpoint(*options.kissTcp, error)) return std::nullopt;
  if (options.serveKiss && !parseEndpoint(*options.serveKiss, kServeEndpoint, error)) return std::nullopt;
  if (options.serveKiss &&
      (options.output || options.format != OutputFormat::Csv || options.reportRecord || options.hexdumpRecord ||
       options.records || options.limits || options.passes || options.passGap || options.merge ||
       options.mergeWindow || options.kissTcp || options.log || options.influxUrl || options.influxQueue ||
       options.verbose)) {
    error = "--serve-kiss sends the logs' frames as they are; it takes no -o, --format, --tlm, --hexdump, "
            "--records, --limits, --passes, --merge, --kiss-tcp, --log, --influx-url or --verbose";
    return std::nullopt;
  }
  if ((options.speed || options.loop) && !options.serveKiss) {
    error = "--speed and --loop go with --serve-kiss";
    return std::nullopt;
  }
  if (options.kissTcp && (!options.inputs.empty() || options.reportRecord || options.hexdumpRecord)) {
    error = "--kiss-tcp takes no input files, no --tlm and no --hexdump";
    return std::nullopt;
  }
  if (options.kissTcp && (options.limits || options.records)) {
    error = "--limits and --records go with log files, not --kiss-tcp";
    return std::nullopt;
  }
  if (options.hexdumpRecord &&
      (options.reportRecord || options.records || options.limits || options.format != OutputFormat::Csv)) {
    error = "--hexdump prints one record's frame; it takes no --tlm, --records, --limits or --format";
    return std::nullopt;
  }
  if (options.passes && (options.reportRecord || options.hexdumpRecord || options.records || options.limits ||
                         options.kissTcp || options.influxUrl || options.format == OutputFormat::Influx)) {
    error = "--passes writes the pass table as csv or jsonl; it takes no --tlm, --hexdump, --records, --limits, "
            "--kiss-tcp, --influx-url or --format influx";
    return std::nullopt;
  }
  if (options.merge && (options.kissTcp || options.influxUrl)) {
    error = "--merge goes with log files, not --kiss-tcp or --influx-url";
    return std::nullopt;
  }
  if (options.mergeWindow && !options.merge) {
    error = "--merge-window goes with --merge";
    return std::nullopt;
  }
  if (options.passGap && !options.passes) {
    error = "--pass-gap goes with --passes";
    return std::nullopt;
  }
  if (options.reportRecord && options.records) {
    error = "--tlm picks one record; it takes no --records";
    return std::nullopt;
  }
  if (options.reportRecord && options.format != OutputFormat::Csv) {
    error = "--tlm writes a text report; it takes no --format";
    return std::nullopt;
  }
  if (options.influxUrl &&
      (options.output || options.reportRecord || options.hexdumpRecord || options.format != OutputFormat::Csv)) {
    error = "--influx-url sends line protocol to the server; it takes no -o, --format, --tlm or --hexdump";
    return std::nullopt;
  }
  // A URL the server could never take is a wrong argument, told before anything is read.
  if (options.influxUrl && !influxWriteUrl(*options.influxUrl, error)) return std::nullopt;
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
  // Standard input is read once: a second '-' would decode nothing, as if it were empty.
  if (std::count(options.inputs.begin(), options.inputs.end(), kStandardInputName) > 1) {
    error = "'-' (standard input) is given more than once";
    return std::nullopt;
  }
  return options;
}

int runDecodeCommand(const DecodeCommandOptions& options, const std::string& decimalSeparator,
                     std::ostream& out, std::ostream& err) {
  if (options.help || options.version) {
    out << (options.help ? decodeUsage() : std::string(kVersion) + '\n');
    if (!out.flush()) {
      tell(err) << "cannot write " << standardOutputFailure(out) << '\n';
      return kExitFailure;
    }
    return kExitOk;
  }

  std::optional<FieldLimits> limits;
  if (options.limits) {
    std::string error;
    limits = readLimitsFile(*options.limits, err, error);
    if (!limits) {
      tell(err) << "cannot read " << printable(*options.limits) << ": " << error << '\n';
      return kExitUsage;  // as in the window: the file is part of the command, not its data
    }
    if (limits->empty()) {  // a watch that can never fire is a mistake, not a quiet run
      tell(err) << noLimitsText(printable(*options.limits)) << '\n';
      return kExitUsage;
    }
  }
  std::vector<InputFile> inputs;
  if (!openInputs(options.inputs, inputs, err)) return kExitFailure;
  if (options.merge) {
    // The same file twice is one station heard once, not two that heard the same.
    for (std::size_t k = 1; k < inputs.size();) {
      const std::optional<FileIdentity> id = inputs[k].identity();
      const auto earlier = std::find_if(inputs.begin(), inputs.begin() + static_cast<std::ptrdiff_t>(k),
                                        [&](const InputFile& input) { return id && input.identity() == id; });
      if (earlier == inputs.begin() + static_cast<std::ptrdiff_t>(k)) {
        ++k;
        continue;
      }
      if (!options.quiet) {
        tell(err) << printable(inputs[k].path()) << " is " << printable(earlier->path()) << " again: it is read once\n";
      }
      inputs.erase(inputs.begin() + static_cast<std::ptrdiff_t>(k));
    }
  }

  // Not with --quiet, and not while the lines themselves go to the terminal.
  std::optional<ProgressMeter> meter;
  if (options.standardErrorIsTerminal && !options.quiet && !options.kissTcp &&
      !(options.standardOutputIsTerminal && !options.influxUrl && writesToStandardOutput(options, inputs))) {
    meter.emplace(err, runSize(inputs), options.meterFrom, options.terminalColumns);
  }
  return decodeOpened(options, decimalSeparator, limits, inputs, out, meter ? meter->messages() : err,
                      meter ? &*meter : nullptr);
}

namespace {

// The rest of the command, once every input is open; messages go to `err`.
int decodeOpened(const DecodeCommandOptions& options, const std::string& decimalSeparator,
                 const std::optional<FieldLimits>& limits, std::vector<InputFile>& inputs, std::ostream& out,
                 std::ostream& err, ProgressMeter* meter) {
  // Between the decoder and the output: the record range, then the limit check.
  std::optional<LimitWatchSink> limitWatch;
  std::optional<RecordRangeSink> rangeFilter;
  const auto filtered = [&](RecordSink& output) -> RecordSink* {
    RecordSink* sink = &output;
    if (limits) sink = &limitWatch.emplace(*sink, *limits, err, decimalSeparator, options.records ? options.records->first : 1);
    if (options.records) sink = &rangeFilter.emplace(*sink, *options.records);
    return sink;
  };
  // 3 when the limits saw an alarm and all else went well.
  const auto finalStatus = [&](int status) {
    return status == kExitOk && limitWatch && limitWatch->alarms() > 0 ? kExitAlarm : status;
  };

  DecodingState state;
  DecodeOptions decodeOptions;
  BatchHooks hooks;
  if (options.verbose) {
    hooks.beforeFile = [&state](const std::string& path) { state.currentInputPath = path; };
    decodeOptions.onWarning = [&err, &state](const FrameWarning& warning) {
      err << printable(state.currentInputPath) << ':' << warning.offset << ": " << warningText(warning) << '\n';
    };
  }
  std::optional<MeterFeed> feed;
  if (meter) {
    feed.emplace(*meter, inputs);
    hooks.beforeFile = [&feed, before = std::move(hooks.beforeFile)](const std::string& path) {
      if (before) before(path);
      feed->beforeFile();
    };
    hooks.afterFile = [&feed](const std::string&, const FileOutcome& outcome) { feed->afterFile(outcome); };
    decodeOptions.onFrame = [&feed] { feed->afterFrame(); };
  }
  std::uint64_t telemetryFrames = 0;
  // Counts damaged frames and tells each input that failed; false when one did.
  const auto decodeAll = [&] {
    if (feed) decodeOptions.sink = feed->counted(decodeOptions.sink);
    const RunOutcome run = decodeRun(state, inputs, decodeOptions, hooks);
    if (meter) meter->erase();  // whatever comes next, on either stream, stands on a clean line
    telemetryFrames = run.counts.telemetryFrames;
    if (!options.quiet) {
      const std::string summary = problemSummary(run.counts);
      if (!summary.empty()) tell(err) << summary << '\n';
    }
    for (const auto& [path, reason] : run.failures) tell(err) << "cannot read " << printable(path) << ": " << reason << '\n';
    return run.failures.empty();
  };

  // A range past the run's end asks for records there are not, as --tlm N can: a failure, and
  // no file in place of one that may be there.
  const auto rangeMissed = [&] {
    if (!options.records || telemetryFrames >= options.records->first) return false;
    tell(err) << "no record is in --records " << options.records->first << '-'
              << (options.records->last == UINT64_MAX ? std::string() : std::to_string(options.records->last))
              << ": the run has " << telemetryFrames << " record" << (telemetryFrames == 1 ? "" : "s") << '\n';
    return true;
  };

  if (options.influxUrl) {
    const auto upload = InfluxUpload::start(*options.influxUrl, options.influxQueue.value_or(kDefaultQueueLines),
                                            false, err);
    if (!upload) return kExitUsage;
    decodeOptions.sink = filtered(upload->sink());
    decodeOptions.stop = upload->stop();
    const bool allRead = decodeAll();
    const bool missed = rangeMissed();
    const int status = upload->finish(options.quiet);
    return allRead && !missed ? finalStatus(status) : kExitFailure;
  }

  // The sink and the stream first; then one path for every kind of output.
  const std::string& namingInput = inputs.back().path();
  const bool toStdout = writesToStandardOutput(options, inputs);
  const std::string outputPath =
      options.output        ? *options.output
      : options.reportRecord ? exportPathFor(namingInput, ".tlm")
      : options.passes       ? exportPathFor(namingInput, ".passes" + std::string(outputExtension(options.format)))
                             : exportPathFor(namingInput, outputExtension(options.format));
  // Standard output is an input when the shell appends it to one (-o - in.kss >> in.kss).
  const std::optional<FileIdentity> standardOutput = standardOutputIdentity();
  const std::optional<FileIdentity> target = toStdout ? standardOutput : identityOf(outputPath);
  if (const InputFile* input = inputOverwrittenBy(target, inputs)) {
    tell(err) << "would overwrite the input " << printable(input->path()) << '\n';
    return kExitFailure;
  }
  // The limits file is read as well as the logs.
  if (options.limits && target && !target->characterDevice && identityOf(*options.limits) == target) {
    tell(err) << "would overwrite the limits file " << printable(*options.limits) << '\n';
    return kExitFailure;
  }
  std::optional<OutputFile> file;
  if (!toStdout) {
    file.emplace(outputPath);
    if (!file->isOpen()) {
      tell(err) << "cannot write " << file->commit().error << '\n';
      return kExitFailure;
    }
    if (file->spoiledIfInterrupted()) {
      tell(err) << printable(outputPath) << " is written as it goes: an interruption leaves it part written\n";
    }
  }
  // A file is discarded when the range misses; standard output keeps the header back instead.
  std::optional<HeldOutput> held;
  if (!file && options.records && !options.reportRecord) held.emplace(out);
  std::ostream& stream = file ? file->stream() : held ? held->stream() : out;

  const std::optional<long long> picked = options.reportRecord ? options.reportRecord : options.hexdumpRecord;
  PickFrameSink pickedSink(picked.value_or(0));
  std::optional<FormattedOutput> formatted;  // its header is written at once, so not for one record
  PassTableSink passSink(options.passGap.value_or(kDefaultPassGapSeconds));
  if (options.passes && options.merge) {
    decodeOptions.sink = &passSink;  // the merge's replay fills its table
  } else if (options.passes) {
    decodeOptions.sink = &passSink;
    decodeOptions.onWarning = [&passSink, tellToo = std::move(decodeOptions.onWarning)](const FrameWarning& warning) {
      if (tellToo) tellToo(warning);
      passSink.addWarning(warning);
    };
    hooks.afterFile = [&passSink, before = std::move(hooks.afterFile)](const std::string& path, const FileOutcome& outcome) {
      if (before) before(path, outcome);
      passSink.endFile();
    };
  } else if (picked) {
    decodeOptions.sink = filtered(pickedSink);
  } else {
    formatted.emplace(options.format, stream, decimalSeparator, false);
    if (held) held->setNext(formatted->sink());
    decodeOptions.sink = filtered(held ? static_cast<RecordSink&>(*held) : formatted->sink());
  }
  // Merged, every file's frames go to the merge first; the run's sinks get them from it.
  RecordSink* const output = decodeOptions.sink;
  std::optional<StationMerge> merge;
  std::vector<std::string> fileNames;
  if (options.merge) {
    merge.emplace(inputs.size(), options.mergeWindow.value_or(kDefaultMergeWindowSeconds));
    for (const InputFile& input : inputs) fileNames.push_back(input.path());  // as given: two stations' pass.kss differ
    decodeOptions.sink = &merge->runSink();
    hooks.beforeFile = [&merge, before = std::move(hooks.beforeFile)](const std::string& path) {
      merge->nextFile();
      if (before) before(path);
    };
    decodeOptions.onWarning = [&, tellAll = options.verbose](const FrameWarning& warning) {
      if (tellAll) err << printable(state.currentInputPath) << ':' << warning.offset << ": " << warningText(warning) << '\n';
      if (damages(warning)) merge->addDamaged(merge->currentFile(), warning.frameOffset, warning.stampMs);
    };
  }
  if (formatted && options.format == OutputFormat::Csv && !options.verbose && !limits && !options.records &&
      !options.merge) {
    // A large file is cut into pieces that every core decodes and formats; the lines are
    // written in file order, the same bytes as one pass writes.
    hooks.decodeOtherwise = [&](InputFile& input) -> std::optional<FileOutcome> {
      const std::optional<std::uint64_t> size = input.regularFileSize();
      if (!size || *size < options.piecesFrom) return std::nullopt;
      PieceOptions pieces;
      if (feed) {
        pieces.onProgress = [&feed](const FileOutcome& soFar) {
          feed->afterPiece(soFar);
          return true;
        };
      }
      return decodeFileInPieces(
          input, *size,
          [&](std::string& text) { return std::make_unique<CsvTextSink>(text, decimalSeparator); },
          [&](std::string_view text) {
            stream.write(text.data(), static_cast<std::streamsize>(text.size()));
            return static_cast<bool>(stream);
          },
          pieces);
    };
  }
  if (!decodeAll()) return kExitFailure;  // a file is discarded, not committed
  if (merge) {
    (void)merge->finish();  // nothing stops it here: Ctrl+C ends the program
    telemetryFrames = merge->recordCount();
    if (!options.quiet) tellStations(*merge, inputs, options.verbose, err);
    std::vector<std::string> heardBy;
    if (formatted) formatted->setHeardBy(&heardBy);
    merge->replay(
        options.passes ? nullptr : output,
        [&](const std::vector<std::uint32_t>& files) {
          heardBy.clear();
          for (const std::uint32_t f : files) heardBy.push_back(fileNames[f]);
        },
        options.passes ? &passSink.table() : nullptr);
    if (formatted) formatted->setHeardBy(nullptr);
  }
  if (!options.quiet && !picked && telemetryFrames == 0) tell(err) << "the run held no telemetry frame\n";
  if (rangeMissed()) return kExitFailure;  // a file is discarded, not committed
  if (held) held->release();
  if (formatted) reportLeftOut(*formatted, options.quiet, err);

  if (picked && !pickedSink.picked()) {
    tell(err) << "there is no record " << *picked << ": the run has " << pickedSink.count() << " record"
              << (pickedSink.count() == 1 ? "" : "s") << '\n';
    return kExitFailure;  // a file is discarded, not committed
  }
  if (options.passes) {
    const std::vector<PassFigures> passes = passSink.table().passes();
    if (options.format == OutputFormat::Jsonl) {
      writePassesJsonLines(stream, passes);
    } else {
      writePassesCsv(stream, passes, decimalSeparator);
    }
  } else if (options.reportRecord) {
    writeTextReport(stream, kReportTitle, catalogueCaptions(), reportValueTexts(pickedSink.record(), decimalSeparator),
                    catalogueUnits());
  } else if (options.hexdumpRecord) {
    stream << frameDumpTitle(*options.hexdumpRecord, pickedSink.source(), pickedSink.stamp()) << '\n';
    writeFrameDump(stream, pickedSink.frame(), decimalSeparator);
  }

  if (!file) {
    if (!out.flush()) {
      tell(err) << "cannot write " << standardOutputFailure(out) << '\n';
      return kExitFailure;
    }
    return finalStatus(kExitOk);
  }
  const WriteResult written = file->commit();
  if (!written.ok) {
    tell(err) << "cannot write " << written.error << '\n';
    return kExitFailure;
  }
  // A message, so on standard error (standard output may be an input: x.kss >> x.kss); not
  // into the output itself, as with -o /dev/stderr by any name.
  if (!options.quiet) {
    const std::optional<FileIdentity> standardError = standardErrorIdentity();
    if (!standardError || identityOf(outputPath) != standardError) tell(err) << printable(outputPath) << " has been written\n";
  }
  return finalStatus(kExitOk);
}

}  // namespace

}  // namespace velmora4
