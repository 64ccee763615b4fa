// SPDX-License-Identifier: GPL-3.0-or-later
// The live pipeline both programs share: received bytes are framed and stamped, logged, and
// only then decoded, so the log holds everything the run shows. A log that cannot be written
// is cut back to its last whole frame and written no more; whether the run goes on unlogged
// is the caller's choice.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "decoder/kiss_decoder.h"
#include "decoder/live_framer.h"
#include "io/log_file.h"

namespace velmora4 {

class LiveRecorder {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  enum class AfterLogFailure {
    KeepDecoding,  // the run goes on without a log (a window whose view stays live)
    StopDecoding,  // nothing more is decoded: the run's records are exactly the log's frames
  };

  // `log` is open, or absent for a run without one. Records go to `sink`; frames are stamped
  // with `clock`'s time (the system's when empty).
  LiveRecorder(DecodingState& state, RecordSink& sink, std::optional<LogFile> log, AfterLogFailure afterLogFailure,
               Clock clock = {});
  LiveRecorder(const LiveRecorder&) = delete;
  LiveRecorder& operator=(const LiveRecorder&) = delete;

  // Frames, stamps, logs and decodes what arrived. When a write fails with StopDecoding, only
  // the frames that landed whole in the log before it are decoded, and nothing after them.
  void receive(std::span<const std::uint8_t> bytes);
  // The connection ended; the next one starts afresh, and the frame it cut off leaves the log.
  void connectionLost();
  // Closes the log, which ends with its last whole frame. A failure to close is a log failure
  // like the others.
  void finish();

  [[nodiscard]] bool logFailed() const { return !logFailure_.empty(); }
  // "cannot write PATH: REASON (N frames logged)" once the log failed; empty until then.
  [[nodiscard]] const std::string& logFailure() const { return logFailure_; }
  // False once a log failure has stopped the decoding.
  [[nodiscard]] bool decoding() const { return decoding_; }

  [[nodiscard]] std::uint64_t framesReceived() const { return framer_.framesReceived(); }
  // Frames whole in the log.
  [[nodiscard]] std::uint64_t framesLogged() const { return framesLogged_; }
  [[nodiscard]] const FileOutcome& outcome() const { return stream_.outcome(); }

 private:
  std::size_t writeLog();
  void failLog(const std::string& reason);
  void dropPartialFrame();

  std::optional<LogFile> log_;
  std::string logPath_;
  AfterLogFailure afterLogFailure_;
  std::uint64_t logSize_ = 0;         // as far as this run knows, having written it
  std::uint64_t wholeFramesSize_ = 0; // up to the end of the log's last whole frame
  std::uint64_t framesLogged_ = 0;
  std::string logFailure_;
  bool decoding_ = true;
  LiveFramer framer_;
  KissStream stream_;
  std::vector<std::uint8_t> framed_;
};

}  // namespace velmora4
