// SPDX-License-Identifier: GPL-3.0-or-later
// Frames are cut where the log's FENDs are, and their stamps are read by the decoder's own
// stream, frame by frame, so that a frame is paced by the very stamp a decoder gives it.
#include "run/replay_schedule.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

#include "decoder/kiss_decoder.h"
#include "decoder/stamp_time.h"

namespace velmora4 {
namespace {

constexpr std::size_t kReadBlock = std::size_t{1} << 20;

// A stamp frame that names no time: a receiver that holds a stamp from the log before lets
// go of it, as a decoder does at the start of each file.
constexpr std::uint8_t kStampClearing[] = {kFend, kStampMarker, kFend};

// Passes over every frame's values: only the stamps matter here.
class NoValues final : public RecordSink {
 public:
  TelemetryRecord* nextRecord() override { return nullptr; }
  void recordDone() override {}
  [[nodiscard]] bool keepsFrames() const override { return true; }
  bool keepFrame(TelemetryFrame, std::string_view) override { return true; }
};

}  // namespace

// The buffer begins with the stamp-clearing frame, which every place that needs it refers to.
ReplaySchedule::ReplaySchedule(double speed)
    : speed_(speed), bytes_(std::begin(kStampClearing), std::end(kStampClearing)) {}

void ReplaySchedule::addLog(std::span<const std::uint8_t> log) {
  const std::size_t from = bytes_.size();
  bytes_.insert(bytes_.end(), log.begin(), log.end());
  indexLog(from);
}

std::string ReplaySchedule::readLog(InputFile& input, const std::function<bool()>& keepWaiting) {
  const std::size_t from = bytes_.size();
  try {
    // Room for the last, empty read too: the buffer is never moved while it is filled.
    if (const auto size = input.regularFileSize()) bytes_.reserve(from + static_cast<std::size_t>(*size) + kReadBlock);
    for (;;) {
      const std::size_t at = bytes_.size();
      bytes_.resize(at + kReadBlock);
      const InputFile::ReadResult read = input.read(std::span(bytes_).subspan(at), keepWaiting);
      bytes_.resize(at + read.size);
      if (read.stopped || !read.error.empty()) {
        bytes_.resize(from);
        return read.stopped ? "interrupted" : read.error;
      }
      if (read.size == 0) break;
    }
  } catch (const std::bad_alloc&) {
    bytes_.resize(from);
    bytes_.shrink_to_fit();
    return "not enough memory to hold it";
  }
  indexLog(from);
  return {};
}

void ReplaySchedule::prepareLoop() {
  if (stampPending_) clearStamp();
}

std::uint64_t ReplaySchedule::logFramesIn(std::uint64_t first, std::uint64_t last) const {
  if (last <= first) return 0;
  const auto clearings = std::lower_bound(stampClearings_.begin(), stampClearings_.end(), last) -
                         std::lower_bound(stampClearings_.begin(), stampClearings_.end(), first);
  return last - first - static_cast<std::uint64_t>(clearings);
}

void ReplaySchedule::clearStamp() {
  stampClearings_.push_back(frames_.size());
  frames_.push_back({0, sizeof kStampClearing, lastDueUs_, false});
  stampPending_ = false;
}

void ReplaySchedule::indexLog(std::size_t from) {
  if (stampPending_) clearStamp();  // a log never takes the stamp the one before it ended with
  DecodingState state;
  NoValues sink;
  DecodeOptions options;
  options.sink = &sink;
  KissStream stream(state, options);
  std::string lastStamp;
  std::optional<std::int64_t> stampMs;
  const std::uint8_t* const base = bytes_.data();
  const std::uint8_t* const end = base + bytes_.size();
  // Bytes before the first FEND, and a frame the log cuts off at its end, are no frames.
  const auto* open = static_cast<const std::uint8_t*>(std::memchr(base + from, kFend, bytes_.size() - from));
  if (open) stream.feed({open, 1});
  while (open) {
    const auto* close =
        static_cast<const std::uint8_t*>(std::memchr(open + 1, kFend, static_cast<std::size_t>(end - open - 1)));
    if (!close) break;
    if (close > open + 1) {  // FEND FEND holds no frame
      stream.feed({open + 1, static_cast<std::size_t>(close - open)});
      if (stream.pendingStamp() != lastStamp) {
        lastStamp = stream.pendingStamp();
        stampMs = lastStamp.empty() ? std::nullopt : stampMilliseconds(lastStamp);
      }
      std::int64_t due = lastDueUs_;
      if (speed_ > 0 && stampMs) {
        // Time that runs backwards starts the pace anew from here.
        if (!anchored_ || *stampMs < lastMs_) {
          anchored_ = true;
          anchorMs_ = *stampMs;
          anchorDueUs_ = lastDueUs_;
        }
        lastMs_ = *stampMs;
        const double sinceAnchorUs = static_cast<double>(*stampMs - anchorMs_) * 1000.0 / speed_;
        due = std::max(lastDueUs_, anchorDueUs_ + static_cast<std::int64_t>(sinceAnchorUs));
      }
      frames_.push_back({static_cast<std::uint64_t>(open - base), static_cast<std::uint64_t>(close - open + 1), due});
      lastDueUs_ = due;
    } else {
      stream.feed({close, 1});
    }
    open = close;
  }
  stampPending_ = !lastStamp.empty();
}

}  // namespace velmora4
