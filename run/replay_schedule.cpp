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

// Read at a time, and indexed between two looks at whether to go on.
constexpr std::size_t kReadBlock = std::size_t{1} << 20;
constexpr const char* kInterrupted = "interrupted";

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
ReplaySchedule::ReplaySchedule(double speed, ReplayBounds bounds) : speed_(speed), bounds_(bounds) {
  bytes_.append(kStampClearing);
}

std::string ReplaySchedule::addLog(std::span<const std::uint8_t> log) {
  return takeLog(
      [&] {
        if (log.size() > roomLeft()) return tooManyBytes();
        bytes_.append(log);
        return std::string();
      },
      {});
}

std::string ReplaySchedule::readLog(InputFile& input, const std::function<bool()>& keepReading) {
  return takeLog([&] { return readBytes(input, keepReading); }, keepReading);
}

// Bytes of logs the bounds still let in.
std::uint64_t ReplaySchedule::roomLeft() const { return bounds_.bytes - (bytes_.size() - sizeof kStampClearing); }

std::string ReplaySchedule::tooManyBytes() const {
  const std::uint64_t most = bounds_.bytes;
  return "the logs go past " + (most % (1 << 20) == 0 ? std::to_string(most >> 20) + " MiB" : std::to_string(most) + " bytes") +
         ", the most a replay holds";
}

// Reads one byte past the room left at most: that byte says the log does not fit. The buffer
// grows by doubling, but never past that.
std::string ReplaySchedule::readBytes(InputFile& input, const std::function<bool()>& keepReading) {
  const std::uint64_t room = roomLeft();
  const std::size_t from = bytes_.size();
  const std::size_t most = from + static_cast<std::size_t>(room) + 1;
  if (const auto size = input.regularFileSize()) {
    if (*size > room) return tooManyBytes();
    // Room for the last, empty read too: the buffer is never moved while it is filled.
    bytes_.reserve(std::min(from + static_cast<std::size_t>(*size) + kReadBlock, most));
  }
  for (;;) {
    const std::size_t at = bytes_.size();
    const std::size_t want = std::min(at + kReadBlock, most);
    if (want > bytes_.capacity()) bytes_.reserve(std::min(std::max(want, 2 * bytes_.capacity()), most));
    bytes_.resize(want);
    const InputFile::ReadResult read = input.read(bytes_.span().subspan(at), keepReading);
    bytes_.resize(at + read.size);
    if (read.stopped) return kInterrupted;
    if (!read.error.empty()) return read.error;
    if (bytes_.size() - from > room) return tooManyBytes();
    if (read.size == 0) return {};
    if (keepReading && !keepReading()) return kInterrupted;
  }
}

// Whatever fails, out of memory too, leaves the schedule as it was.
std::string ReplaySchedule::takeLog(const std::function<std::string()>& append, const std::function<bool()>& keepReading) {
  const std::size_t bytes = bytes_.size();
  const std::size_t frames = frames_.size();
  const std::size_t clearings = stampClearings_.size();
  const Pace pace = pace_;
  const bool stampPending = stampPending_;
  std::string failure;
  bool outOfMemory = false;
  try {
    failure = append();
    if (failure.empty()) failure = indexLog(bytes, keepReading);
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
  }
  if (failure.empty() && !outOfMemory) return {};
  bytes_.resize(bytes);
  frames_.resize(frames);
  stampClearings_.resize(clearings);
  pace_ = pace;
  stampPending_ = stampPending;
  if (!outOfMemory) return failure;
  // Kept for want of memory only: an interrupted run is to end at once.
  bytes_.shrinkToFit();
  frames_.shrinkToFit();
  return "not enough memory to hold it";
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
  frames_.push_back({0, sizeof kStampClearing, pace_.lastDueUs, false});
  stampPending_ = false;
}

std::string ReplaySchedule::indexLog(std::size_t from, const std::function<bool()>& keepReading) {
  if (stampPending_) clearStamp();  // a log never takes the stamp the one before it ended with
  DecodingState state;
  NoValues sink;
  DecodeOptions options;
  options.sink = &sink;
  KissStream stream(state, options);
  std::string lastStamp;
  std::optional<std::int64_t> stampMs;
  const std::uint8_t* const base = bytes_.span().data();
  const std::uint8_t* const end = base + bytes_.size();
  // Bytes before the first FEND, and a frame the log cuts off at its end, are no frames.
  const auto* open = static_cast<const std::uint8_t*>(std::memchr(base + from, kFend, bytes_.size() - from));
  if (open) stream.feed({open, 1});
  const std::uint8_t* asked = open;
  while (open) {
    const auto* close =
        static_cast<const std::uint8_t*>(std::memchr(open + 1, kFend, static_cast<std::size_t>(end - open - 1)));
    if (!close) break;
    if (keepReading && static_cast<std::size_t>(close - asked) >= kReadBlock) {
      if (!keepReading()) return kInterrupted;
      asked = close;
    }
    if (close > open + 1) {  // FEND FEND holds no frame
      if (frames_.size() >= bounds_.frames) {
        return "the logs go past " + std::to_string(bounds_.frames) + " frames, the most a replay holds";
      }
      stream.feed({open + 1, static_cast<std::size_t>(close - open)});
      if (stream.pendingStamp() != lastStamp) {
        lastStamp = stream.pendingStamp();
        stampMs = lastStamp.empty() ? std::nullopt : stampMilliseconds(lastStamp);
      }
      const std::int64_t due = speed_ > 0 && stampMs ? dueOf(*stampMs) : pace_.lastDueUs;
      frames_.push_back({static_cast<std::uint64_t>(open - base), static_cast<std::uint64_t>(close - open + 1), due});
      pace_.lastDueUs = due;
    } else {
      stream.feed({close, 1});
    }
    open = close;
  }
  stampPending_ = !lastStamp.empty();
  return {};
}

// Time that runs backwards starts the pace anew from here, at once; a silence longer than the
// pass gap starts it anew after the pass gap.
std::int64_t ReplaySchedule::dueOf(std::int64_t stampMs) {
  if (!pace_.anchored || stampMs < pace_.lastMs) {
    pace_ = {true, stampMs, pace_.lastDueUs, stampMs, pace_.lastDueUs};
  } else if (stampMs - pace_.lastMs > kLongestSilenceMs) {
    pace_.anchorMs = stampMs;
    pace_.anchorDueUs = dueAfter(pace_.lastDueUs, kLongestSilenceMs);
  }
  pace_.lastMs = stampMs;
  return std::max(pace_.lastDueUs, dueAfter(pace_.anchorDueUs, stampMs - pace_.anchorMs));
}

// `ms` of stamps after `dueUs`, at the speed. Stamps of years 0000 to 9999 differ by less than
// 2^49 ms, which the double holds exactly; the product is bounded before it becomes an integer.
std::int64_t ReplaySchedule::dueAfter(std::int64_t dueUs, std::int64_t ms) const {
  const double us = static_cast<double>(ms) * 1000.0 / speed_;
  return us >= static_cast<double>(kLatestDueUs - dueUs) ? kLatestDueUs : dueUs + static_cast<std::int64_t>(us);
}

}  // namespace velmora4
