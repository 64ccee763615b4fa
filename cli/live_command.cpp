// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's live run: the shared TNC link brings the bytes, the shared live pipeline
// stamps, logs and decodes them, and each telemetry frame becomes a line of the chosen format,
// flushed at once, or goes to the database. A log that cannot be written ends the run: its
// output then holds exactly the frames the log holds.
#include "cli/live_command.h"

#include "decoder/printable.h"

#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

#include "cli/influx_upload.h"
#include "io/input_file.h"
#include "io/log_file.h"
#include "io/output_file.h"
#include "io/utf8_path.h"
#include "io/tnc_link.h"
#include "run/decode_summary.h"
#include "run/live_recorder.h"

namespace velmora4 {
namespace {

// How long one step may wait: the loop looks at the interrupt flag at least this often.
constexpr std::chrono::milliseconds kStepWait{200};

// The run's output in its format. A file named with -o is created, or replaced, only when the
// first telemetry frame has arrived: an earlier file survives a run that decoded nothing.
class LiveOutputSink final : public RecordSink {
 public:
  LiveOutputSink(OutputFormat format, std::ostream& out, std::optional<std::string> path, std::string separator)
      : format_(format), out_(out), path_(std::move(path)), separator_(std::move(separator)) {
    if (!path_) formatted_.emplace(format_, out_, separator_, true);
  }

  TelemetryRecord* nextRecord() override {
    if (path_ && !file_) {
      file_.emplace(*path_, OutputFile::Mode::InPlace);
      if (file_->isOpen()) {
        formatted_.emplace(format_, file_->stream(), separator_, true);
        file_->markWhole();  // the CSV header
      }
    }
    return formatted_ ? formatted_->sink().nextRecord() : &unwritten_;
  }
  // The format flushes each line: a line that went out whole is a record written.
  void recordDone() override {
    if (!formatted_) return;
    formatted_->sink().recordDone();
    if (file_) file_->markWhole();
    if (file_ ? static_cast<bool>(file_->stream()) : static_cast<bool>(out_)) ++recordsWritten_;
  }
  // Why the output cannot be written, and how many records it holds; empty while it can be.
  // A file then ends with its last whole record.
  [[nodiscard]] std::string failure() {
    if (file_ && (!file_->isOpen() || !file_->stream())) return withCount(file_->commit().error);
    if (!file_ && !out_) return withCount(standardOutputFailure(out_));
    return {};
  }
  // Closes the file; its failure, if any.
  [[nodiscard]] std::string finish() {
    if (!file_) return out_.flush() ? std::string() : withCount(standardOutputFailure(out_));
    const WriteResult written = file_->commit();
    return written.ok ? std::string() : withCount(written.error);
  }
  [[nodiscard]] std::string leftOut() const { return formatted_ ? formatted_->leftOut() : std::string(); }

 private:
  OutputFormat format_;
  std::ostream& out_;
  std::optional<std::string> path_;
  std::string separator_;
  std::optional<OutputFile> file_;
  std::optional<FormattedOutput> formatted_;
  TelemetryRecord unwritten_;  // while the file cannot be opened
  std::uint64_t recordsWritten_ = 0;

  [[nodiscard]] std::string withCount(const std::string& failure) const {
    return failure + " (" + std::to_string(recordsWritten_) + (recordsWritten_ == 1 ? " record" : " records") +
           " written)";
  }
};

// Whether the two names lead to one file: by device and inode when both exist, else by
// their absolute, normalised spelling.
bool sameFile(const std::string& a, const std::string& b) {
  const auto identityA = identityOf(a);
  const auto identityB = identityOf(b);
  if (identityA && identityB) return identityA == identityB;
  std::error_code ec;
  return std::filesystem::weakly_canonical(std::filesystem::absolute(utf8Path(a), ec), ec) ==
         std::filesystem::weakly_canonical(std::filesystem::absolute(utf8Path(b), ec), ec);
}

}  // namespace

int runLiveCommand(const DecodeCommandOptions& options, const std::string& decimalSeparator,
                   std::ostream& out, std::ostream& err, const volatile std::sig_atomic_t& interrupted) {
  std::string error;
  const std::optional<TncEndpoint> endpoint = parseTncEndpoint(*options.kissTcp, error);
  if (!endpoint) {
    tell(err) << error << '\n';
    return kExitUsage;
  }
  const std::string where = endpoint->text();
  std::optional<std::string> outputPath;
  if (options.output && *options.output != "-") outputPath = *options.output;
  // Standard output is the log when the shell sends it there (--log x.kss >> x.kss): records
  // among the frames would spoil the log. Told before the log is opened, which a system that
  // shares files only on request would refuse, with a reason that says less.
  if (options.log && !outputPath && !options.influxUrl) {
    if (const auto standardOutput = standardOutputIdentity(); standardOutput && !standardOutput->characterDevice &&
                                                                 standardOutput == identityOf(*options.log)) {
      tell(err) << "would overwrite the log " << *options.log << '\n';
      return kExitFailure;
    }
  }
  std::optional<LogFile> log;
  const bool logExisted = options.log && identityOf(*options.log).has_value();
  if (options.log) {
    log.emplace(*options.log);
    if (!log->isOpen()) {
      tell(err) << "cannot write " << printable(*options.log) << ": " << log->error() << '\n';
      return kExitFailure;
    }
  }
  // Compared once the log exists, so that an output naming it through a link that dangled
  // until now is seen for what it is.
  if (outputPath && options.log && sameFile(*outputPath, *options.log)) {
    tell(err) << "would overwrite the log " << *options.log << '\n';
    log.reset();
    std::error_code ignored;
    if (!logExisted) std::filesystem::remove(utf8Path(*options.log), ignored);  // nothing is left behind
    return kExitFailure;
  }

  std::unique_ptr<InfluxUpload> upload;
  if (options.influxUrl) {
    upload = InfluxUpload::start(*options.influxUrl, options.influxQueue.value_or(kDefaultQueueLines), true, err);
    if (!upload) return kExitUsage;
  }
  const auto uploadEnded = [&] { return upload && upload->ended(); };

  DecodingState state;
  std::optional<LiveOutputSink> output;
  if (!upload) output.emplace(options.format, out, outputPath, decimalSeparator);
  out.flush();
  RecordSink& sink = upload ? upload->sink() : static_cast<RecordSink&>(*output);
  LiveRecorder recorder(state, sink, std::move(log), LiveRecorder::AfterLogFailure::StopDecoding);
  int status = kExitOk;

  const auto onBytes = [&](std::span<const std::uint8_t> received) {
    if (status != kExitOk) return;
    recorder.receive(received);
    if (recorder.logFailed()) {
      tell(err) << recorder.logFailure() << '\n';
      status = kExitFailure;
      return;
    }
    if (const std::string failure = output ? output->failure() : std::string(); !failure.empty()) {
      tell(err) << "cannot write " << failure << '\n';
      status = kExitFailure;
    }
  };
  const auto onEvent = [&](const TncLink::Event& event) {
    using Kind = TncLink::Event::Kind;
    if (event.kind == Kind::Lost) recorder.connectionLost();
    if (options.quiet || event.kind == Kind::Connecting) return;
    if (event.kind == Kind::Connected) {
      tell(err) << "connected to " << where << '\n';
    } else if (event.kind == Kind::ConnectFailed) {
      tell(err) << "cannot connect to " << where << ": " << event.reason << "; retrying in " << event.retrySeconds
                << " s\n";
    } else {
      tell(err) << "connection to " << where << " lost (" << event.reason << "); retrying in "
                << event.retrySeconds << " s\n";
    }
  };
  {
    TncLink link(*endpoint, onBytes, onEvent);
    while (!interrupted && status == kExitOk && !uploadEnded()) {
      if (upload) upload->report();
      link.step(kStepWait);
    }
  }

  if (const std::string failure = output ? output->finish() : std::string(); !failure.empty() && status == kExitOk) {
    tell(err) << "cannot write " << failure << '\n';
    status = kExitFailure;
  }
  recorder.finish();
  if (recorder.logFailed() && status == kExitOk) {  // a failure only its close could tell
    tell(err) << recorder.logFailure() << '\n';
    status = kExitFailure;
  }
  if (!options.quiet) {
    const std::string summary = problemSummary(recorder.outcome().counts);
    if (!summary.empty()) tell(err) << summary << '\n';
    if (const std::string leftOut = output ? output->leftOut() : std::string(); !leftOut.empty()) {
      tell(err) << leftOut << '\n';
    }
  }
  if (upload) {
    const int sent = upload->finish(options.quiet);
    if (status == kExitOk) status = sent;
  }
  return status;
}

}  // namespace velmora4
