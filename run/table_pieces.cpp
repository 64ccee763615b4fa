// SPDX-License-Identifier: GPL-3.0-or-later
// A piece's text is a run of entries: a tag byte, for a stamp other than the entry before's its
// length (4 bytes) and text, then the frame's 111 bytes. Most frames share their stamp with the
// one before, so most entries take 112 bytes.
//
// The workers cannot know how much room the table has left when their piece's turn comes, only
// how much it had when they began (never less). A piece that kept more than fits is decoded
// again in its turn with the room it really has, so the frames beyond the capacity are warned
// of at their own offsets, as one thread warns of them. That happens only to the few pieces
// decoded while the table filled up; the pieces begun after that keep nothing.
#include "run/table_pieces.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace velmora4 {
namespace {

constexpr char kSameStamp = 0;
constexpr char kNewStamp = 1;
constexpr std::size_t kStampLengthBytes = sizeof(std::uint32_t);
constexpr std::size_t kSmallestEntry = 1 + kTelemetryFrameLength;
using FrameSpan = std::span<const std::uint8_t, kTelemetryFrameLength>;

// Keeps a piece's frames in its text, up to `room` of them. Once the table has run out of
// memory, the frames it refuses are told as left out for that.
class FrameText final : public RecordSink {
 public:
  FrameText(std::string& text, std::int64_t room, const std::atomic<bool>& outOfMemory)
      : text_(text), room_(room), outOfMemory_(outOfMemory) {}
  TelemetryRecord* nextRecord() override { return nullptr; }
  void recordDone() override {}
  [[nodiscard]] bool keepsFrames() const override { return true; }

  bool keepFrame(FrameSpan frame, std::string_view stamp) override {
    if (kept_ >= room_) return false;
    if (kept_ == 0 || stamp != stamp_) {
      text_.push_back(kNewStamp);
      const auto length = static_cast<std::uint32_t>(stamp.size());
      char bytes[kStampLengthBytes];
      std::memcpy(bytes, &length, kStampLengthBytes);
      text_.append(bytes, kStampLengthBytes);
      text_.append(stamp);
      stamp_.assign(stamp);
    } else {
      text_.push_back(kSameStamp);
    }
    text_.append(reinterpret_cast<const char*>(frame.data()), kTelemetryFrameLength);
    ++kept_;
    return true;
  }
  [[nodiscard]] bool outOfMemory() const override { return outOfMemory_.load(std::memory_order_acquire); }

 private:
  std::string& text_;
  const std::int64_t room_;
  const std::atomic<bool>& outOfMemory_;
  std::int64_t kept_ = 0;
  std::string stamp_;
};

// Calls `take(frame, stamp)` for each entry of a piece's text, in order, until it says false;
// returns how many it took.
template <typename Take>
std::int64_t forEachEntry(std::string_view text, const Take& take) {
  std::int64_t n = 0;
  std::string_view stamp;
  for (std::size_t at = 0; at < text.size();) {
    if (text[at++] == kNewStamp) {
      std::uint32_t length = 0;
      std::memcpy(&length, text.data() + at, kStampLengthBytes);
      at += kStampLengthBytes;
      stamp = text.substr(at, length);
      at += length;
    }
    if (!take(FrameSpan(reinterpret_cast<const std::uint8_t*>(text.data() + at), kTelemetryFrameLength), stamp)) break;
    at += kTelemetryFrameLength;
    ++n;
  }
  return n;
}

// Appends the pieces' records to the table in file order, as the state's TableSink would.
class TableMerge {
 public:
  TableMerge(DecodingState& state, std::uint64_t fileSize)
      : state_(state),
        room_(roomNow()),
        outOfMemory_(state.tableOutOfMemory),
        recordsAtMost_(fileSize / kSmallestEntry + 1) {}

  std::unique_ptr<RecordSink> makeSink(std::string& text) const {
    return std::make_unique<FrameText>(text, room_.load(std::memory_order_acquire), outOfMemory_);
  }

  PieceVerdict write(std::string_view text) {
    const std::int64_t room = roomNow();
    if (text.empty()) {
      room_.store(room, std::memory_order_release);  // after a piece left out for want of memory
      return PieceVerdict::Written;
    }
    // Each entry takes at least kSmallestEntry bytes: most pieces fit without being counted.
    if (static_cast<std::int64_t>(text.size() / kSmallestEntry) > room &&
        forEachEntry(text, [](FrameSpan, std::string_view) { return true; }) > room) {
      room_.store(room, std::memory_order_release);
      return PieceVerdict::DecodeAgain;
    }
    RecordColumns& table = state_.RecordTable;
    // What the table holds beyond the count is an earlier run's.
    if (table.size() != state_.recordCount) table.truncate(state_.recordCount);
    if (!reserved_) {
      // Address space only until written; the file holds no more records than this.
      const auto most = std::min<std::uint64_t>(static_cast<std::uint64_t>(state_.recordCount) + recordsAtMost_,
                                                static_cast<std::uint64_t>(std::max(state_.recordCapacity, 0)));
      (void)table.reserve(static_cast<int>(most));
      reserved_ = true;
    }
    const int before = state_.recordCount;
    bool appended = true;
    const std::int64_t n = forEachEntry(text, [&](FrameSpan frame, std::string_view stamp) {
      return appended = table.append(frame, stamp);
    });
    if (!appended) {
      // No memory: this piece's frames and all after them are left out, and counted as such
      // when the piece is decoded again with no room.
      table.truncate(before);
      state_.tableOutOfMemory = true;
      outOfMemory_.store(true, std::memory_order_release);
      room_.store(0, std::memory_order_release);
      return PieceVerdict::DecodeAgain;
    }
    state_.recordCount = before + static_cast<int>(n);
    room_.store(roomNow(), std::memory_order_release);
    return PieceVerdict::Written;
  }

 private:
  [[nodiscard]] std::int64_t roomNow() const {
    if (state_.tableOutOfMemory) return 0;
    return std::max<std::int64_t>(0, std::int64_t{state_.recordCapacity} - state_.recordCount);
  }

  DecodingState& state_;
  // The room a piece begun now may fill: never less than it will find in its turn.
  std::atomic<std::int64_t> room_;
  std::atomic<bool> outOfMemory_;
  std::uint64_t recordsAtMost_;
  bool reserved_ = false;
};

}  // namespace

std::optional<FileOutcome> decodeIntoTableInPieces(DecodingState& state, const InputFile& input,
                                                   const PieceOptions& options, std::uint64_t from) {
  const std::optional<std::uint64_t> size = input.regularFileSize();
  if (!size || *size < from) return std::nullopt;
  TableMerge merge(state, *size);
  return decodeFileInPieces(
      input, *size, [&merge](std::string& text) { return merge.makeSink(text); },
      [&merge](std::string_view text) { return merge.write(text); }, options);
}

}  // namespace velmora4
