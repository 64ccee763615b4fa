// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/live_recorder.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace velmora4 {

LiveRecorder::LiveRecorder(DecodingState& state, RecordSink& sink, std::optional<LogFile> log,
                           AfterLogFailure afterLogFailure, Clock clock)
    : log_(std::move(log)),
      afterLogFailure_(afterLogFailure),
      // Frames arrive many to a millisecond at times; its text is made once.
      framer_([clock = std::move(clock), shownMs = std::optional<std::int64_t>(), text = std::string()]() mutable {
        const auto now = clock ? clock() : std::chrono::system_clock::now();
        const std::int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
        if (ms != shownMs) {
          text = receiveStampText(now);
          shownMs = ms;
        }
        return text;
      }),
      stream_(state, [&sink] {
        DecodeOptions options;
        options.sink = &sink;
        return options;
      }()) {
  if (log_) {
    logPath_ = log_->path();
    logSize_ = log_->size();
    wholeFramesSize_ = logSize_;
  }
}

void LiveRecorder::receive(std::span<const std::uint8_t> bytes) {
  if (!decoding_) return;
  framed_.clear();
  framer_.receive(bytes, framed_);
  if (framed_.empty()) return;
  const std::size_t decoded = writeLog();
  const auto& ends = framer_.frameEnds();
  stream_.countFramesCut(static_cast<std::size_t>(
      std::count_if(ends.begin(), ends.end(), [&](const LiveFramer::FrameEnd& end) { return end.cut && end.at <= decoded; })));
  if (decoded > 0) stream_.feed(std::span(framed_).first(decoded));
}

// The frame the connection cut off will never end: it leaves the log, as the framer drops it.
void LiveRecorder::connectionLost() {
  framer_.connectionLost();
  dropPartialFrame();
}

// An interrupted run's log ends with its last whole frame, like one whose write failed.
void LiveRecorder::finish() {
  dropPartialFrame();
  if (!log_) return;
  const std::string reason = log_->close();
  log_.reset();
  if (!reason.empty()) failLog(reason);
}

void LiveRecorder::dropPartialFrame() {
  if (!log_ || logSize_ == wholeFramesSize_) return;
  if (const std::string reason = log_->cutTo(wholeFramesSize_); !reason.empty()) {
    failLog(reason);
    return;
  }
  logSize_ = wholeFramesSize_;
}

// Logs the framed bytes; returns how many of them the run decodes: all, unless the log fails
// with this write and the run stops then, when it is the frames that landed whole in the log.
std::size_t LiveRecorder::writeLog() {
  if (!log_) return framed_.size();
  const LogFile::Written written = log_->write(framed_);
  const auto& ends = framer_.frameEnds();
  // A burst holds many frames; those that landed before a failure are logged.
  const auto landed = std::upper_bound(ends.begin(), ends.end(), written.bytes,
                                       [](std::size_t bytes, const LiveFramer::FrameEnd& end) { return bytes < end.at; });
  const std::size_t wholeEnd = landed == ends.begin() ? 0 : std::prev(landed)->at;
  if (landed != ends.begin()) wholeFramesSize_ = logSize_ + wholeEnd;
  logSize_ += written.bytes;
  framesLogged_ += static_cast<std::uint64_t>(landed - ends.begin());
  if (written.error.empty()) return framed_.size();
  failLog(written.error);
  if (afterLogFailure_ == AfterLogFailure::KeepDecoding) return framed_.size();
  decoding_ = false;
  return wholeEnd;
}

void LiveRecorder::failLog(const std::string& reason) {
  std::string cut;
  if (log_) {
    // A frame cut by the failed write would decode as damage, or pass a partial frame on to
    // whatever is appended later; the log ends with its last whole frame instead.
    cut = log_->cutTo(wholeFramesSize_);
    static_cast<void>(log_->close());  // the write has failed already; this adds nothing
    log_.reset();
  }
  logFailure_ = "cannot write " + logPath_ + ": " + reason + " (" + std::to_string(framesLogged_) +
                (framesLogged_ == 1 ? " frame logged" : " frames logged");
  if (!cut.empty()) logFailure_ += ", then part of one that cannot be cut off: " + cut;
  logFailure_ += ")";
}

}  // namespace velmora4
