// The command line's live run: the shared TNC link brings the bytes; they are stamped, logged
// (flushed) and decoded, and each telemetry frame becomes a line of the chosen format, flushed
// at once, or goes to the database.
#include "cli/live_command.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

#include "cli/influx_upload.h"
#include "run/decode_summary.h"
#include "io/input_file.h"
#include "decoder/kiss_decoder.h"
#include "decoder/live_framer.h"
#include "io/tnc_link.h"
#include "io/output_file.h"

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
      if (file_->isOpen()) formatted_.emplace(format_, file_->stream(), separator_, true);
    }
    return formatted_ ? formatted_->sink().nextRecord() : &unwritten_;
  }
  void recordDone() override {
    if (formatted_) formatted_->sink().recordDone();  // the format flushes each line
  }
  // Why the output cannot be written; empty while it can.
  [[nodiscard]] std::string failure() {
    if (file_ && (!file_->isOpen() || !file_->stream())) return file_->commit().error;
    if (!file_ && !out_) return "standard output";
    return {};
  }
  // Closes the file; its failure, if any.
  [[nodiscard]] std::string finish() {
    if (!file_) return out_.flush() ? std::string() : "standard output";
    const WriteResult written = file_->commit();
    return written.ok ? std::string() : written.error;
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
};

// Whether the two names lead to one file: by device and inode when both exist, else by
// their absolute, normalised spelling.
bool sameFile(const std::string& a, const std::string& b) {
  const auto identityA = identityOf(a);
  const auto identityB = identityOf(b);
  if (identityA && identityB) return identityA == identityB;
  std::error_code ec;
  return std::filesystem::weakly_canonical(std::filesystem::absolute(a, ec), ec) ==
         std::filesystem::weakly_canonical(std::filesystem::absolute(b, ec), ec);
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
  if (outputPath && options.log && sameFile(*outputPath, *options.log)) {
    tell(err) << "would overwrite the log " << *options.log << '\n';
    return kExitFailure;
  }

  // The log is appended to: an earlier log of that name is never lost.
  std::FILE* log = nullptr;
  if (options.log) {
    log = std::fopen(options.log->c_str(), "ab");
    if (!log) {
      tell(err) << "cannot write " << *options.log << ": " << std::strerror(errno) << '\n';
      return kExitFailure;
    }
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
  DecodeOptions decodeOptions;
  decodeOptions.sink = upload ? &upload->sink() : static_cast<RecordSink*>(&*output);
  KissStream stream(state, decodeOptions);
  LiveFramer framer([] { return receiveStampText(std::chrono::system_clock::now()); });
  std::vector<std::uint8_t> framed;
  int status = kExitOk;

  const auto onBytes = [&](std::span<const std::uint8_t> received) {
    if (status != kExitOk) return;
    framed.clear();
    stream.countFramesCut(framer.receive(received, framed));
    if (framed.empty()) return;
    // Logged first, flushed, then decoded: what was received is never lost.
    if (log && (std::fwrite(framed.data(), 1, framed.size(), log) != framed.size() || std::fflush(log) != 0)) {
      tell(err) << "cannot write " << *options.log << ": " << std::strerror(errno) << '\n';
      status = kExitFailure;
      return;
    }
    stream.feed(framed);
    if (const std::string failure = output ? output->failure() : std::string(); !failure.empty()) {
      tell(err) << "cannot write " << failure << '\n';
      status = kExitFailure;
    }
  };
  const auto onEvent = [&](const TncLink::Event& event) {
    using Kind = TncLink::Event::Kind;
    if (event.kind == Kind::Lost) framer.connectionLost();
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
  if (log && std::fclose(log) != 0 && status == kExitOk) {
    tell(err) << "cannot write " << *options.log << ": " << std::strerror(errno) << '\n';
    status = kExitFailure;
  }
  if (!options.quiet) {
    const std::string summary = problemSummary(stream.outcome().counts);
    if (!summary.empty()) tell(err) << summary << '\n';
    if (const std::string leftOut = output ? output->leftOut() : std::string(); !leftOut.empty()) {
      tell(err) << leftOut << '\n';
    }
  }
  if (upload) {
    const int sent = upload->finish(options.quiet, err);
    if (status == kExitOk) status = sent;
  }
  return status;
}

}  // namespace velmora4
