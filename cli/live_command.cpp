// The command line's live run: the shared TNC link brings the bytes; they are stamped, logged
// (flushed) and decoded, and each telemetry frame becomes a CSV line, flushed at once.
#include "live_command.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>

#include "csv_writer.h"
#include "decode_summary.h"
#include "input_file.h"
#include "kiss_decoder.h"
#include "live_framer.h"
#include "output_file.h"
#include "tnc_link.h"

namespace velmora4 {
namespace {

// How long one step may wait: the loop looks at the interrupt flag at least this often.
constexpr std::chrono::milliseconds kStepWait{200};

// The CSV lines of the live run. A file named with -o is created, or replaced, only when the
// first telemetry frame has arrived: an earlier file survives a run that decoded nothing.
class LiveCsvSink final : public RecordSink {
 public:
  LiveCsvSink(std::ostream& out, std::optional<std::string> path, std::string separator)
      : out_(out), path_(std::move(path)), formatter_(std::move(separator)) {
    if (!path_) writeCsvHeader(out_, catalogueCaptions());
  }

  TelemetryRecord* nextRecord() override {
    if (path_ && !file_) {
      file_.emplace(*path_, OutputFile::Mode::InPlace);
      if (file_->isOpen()) writeCsvHeader(file_->stream(), catalogueCaptions());
    }
    return &record_;
  }
  void recordDone() override {
    std::ostream& stream = file_ ? file_->stream() : out_;
    const std::string_view line = formatter_.line(record_);
    stream.write(line.data(), static_cast<std::streamsize>(line.size()));
    stream.flush();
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

 private:
  std::ostream& out_;
  std::optional<std::string> path_;
  CsvLineFormatter formatter_;
  std::optional<OutputFile> file_;
  TelemetryRecord record_;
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

  DecodingState state;
  LiveCsvSink sink(out, outputPath, decimalSeparator);
  out.flush();
  DecodeOptions decodeOptions;
  decodeOptions.sink = &sink;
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
    if (const std::string failure = sink.failure(); !failure.empty()) {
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
    while (!interrupted && status == kExitOk) link.step(kStepWait);
  }

  if (const std::string failure = sink.finish(); !failure.empty() && status == kExitOk) {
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
  }
  return status;
}

}  // namespace velmora4
