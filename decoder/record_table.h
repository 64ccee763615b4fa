// SPDX-License-Identifier: GPL-3.0-or-later
// The decoded data of one run: the record table, its count, the frame buffer with its two
// counters, and the input being decoded. One object, owned by the application and handed on by
// reference, so every test and every window starts from a fresh state.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decoder/field_summaries.h"
#include "decoder/record_layout.h"
#include "decoder/stamp_store.h"

namespace velmora4 {

inline constexpr int kRecordCapacity = 10000;          // records kept unless the settings say more
inline constexpr int kRecordCapacityMost = 10'000'000;  // the most the settings may ask for
inline constexpr int kFrameBufferSize = 512;

// One decoded telemetry frame. `stamp` and `source` hold one byte per character, ISO-8859-1
// (byte b is U+00bb); latin1ToUtf8() turns them into display text.
struct TelemetryRecord {
  std::string stamp;
  std::string source;
  std::array<double, kFieldCount> values{};
};

// The records of a run, each kept as its frame's own 111 bytes (positions 1..111, from which
// the source and every value are read again, to the bit as the decoder read them) and the index
// of its stamp among the run's distinct stamps. A value is never stored as a double: 43 of them
// would take three times the frame's room. Summaries per block of records serve the questions
// asked of many rows at once (a chart's columns, a range's statistics). Records are numbered
// from 1. One thread reads and writes a table.
class RecordColumns {
 public:
  RecordColumns() = default;
  RecordColumns(const RecordColumns&) = delete;
  RecordColumns& operator=(const RecordColumns&) = delete;

  [[nodiscard]] int size() const { return static_cast<int>(size_); }
  // Keeps records 1..n; with none kept, the memory goes back.
  void truncate(int n);
  // Room for n records in all, so that a run of known length is stored without moving. Only the
  // records stored take memory: room is address space until written. False when the memory
  // cannot be had; the table is then as it was.
  bool reserve(int n);
  // Room for one more record, growing the table when it is full; false when memory is short.
  [[nodiscard]] bool roomForOneMore();
  // Stores a record from its frame's own bytes and the stamp it carries; false when there is no
  // memory for it.
  bool append(std::span<const std::uint8_t, kTelemetryFrameLength> frame, std::string_view stamp);
  // Growth beyond n records fails as if memory had run out: a run that runs short of memory,
  // seen in a test quickly and under any sanitizer. Kept over truncate().
  void limitGrowth(int n) { growthLimit_ = static_cast<std::size_t>(std::max(n, 0)); }
  // Replaces record n's frame (1 <= n <= size()).
  void replaceFrame(int n, std::span<const std::uint8_t, kTelemetryFrameLength> frame);

  [[nodiscard]] std::span<const std::uint8_t, kTelemetryFrameLength> frame(int n) const {
    return std::span<const std::uint8_t, kTelemetryFrameLength>(frameAt(n), kTelemetryFrameLength);
  }
  [[nodiscard]] double value(int n, int field) const;
  [[nodiscard]] std::string_view source(int n) const {
    return {reinterpret_cast<const char*>(frameAt(n)) + 1, kSourceLength};  // positions 2..8
  }
  [[nodiscard]] std::string stamp(int n) const { return stamps_[stampIndex(n)]; }
  // Which of the distinct stamps record n carries: equal indices, equal stamps.
  [[nodiscard]] std::size_t stampIndex(int n) const { return stampOf_[static_cast<std::size_t>(n - 1)]; }
  [[nodiscard]] const StampStore& stamps() const { return stamps_; }
  // stampIndex() of every record, in record order.
  [[nodiscard]] std::span<const std::uint32_t> stampIndices() const { return {stampOf_.get(), size_}; }

  // Rows first..last of a field at once: extremes as a chart column takes them, and totals for
  // statistics; exact, and about as fast over millions of rows as over thousands.
  [[nodiscard]] RowExtremes extremes(int field, int first, int last) const;
  [[nodiscard]] RowTotals totals(int field, int first, int last) const;
  // The record nearest to `from`, after it or before it, within 1..last, whose value of `field`
  // lies outside low..high; 0 when none does. Fast over millions of records, as extremes() is.
  [[nodiscard]] int nearestOutside(int field, double low, double high, int from, bool forward, int last) const;
  // Brings the summaries up to date now, on `threads` threads (else the first question does).
  void summarize(unsigned threads = 1) const;

  // Record n as one piece, for whoever needs all of it.
  [[nodiscard]] TelemetryRecord record(int n) const;
  void copyRecord(int n, TelemetryRecord& into) const;
  // The memory the table holds beyond its frames and stamp indices.
  [[nodiscard]] std::size_t bytesHeldBesideFrames() const;

 private:
  [[nodiscard]] const std::uint8_t* frameAt(int n) const {
    return frames_.get() + static_cast<std::size_t>(n - 1) * kTelemetryFrameLength;
  }
  bool grow(std::size_t capacity);

  struct FreeBlock {
    void operator()(void* p) const;
  };
  // Plain blocks rather than vectors: growing them leaves the new room untouched.
  std::unique_ptr<std::uint8_t[], FreeBlock> frames_;
  std::unique_ptr<std::uint32_t[], FreeBlock> stampOf_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::size_t growthLimit_ = std::numeric_limits<std::size_t>::max();
  StampStore stamps_;
  // Brought up to date when asked: a cache of what the frames hold.
  mutable FieldSummaries summaries_;
};

// Bytes of the frame being read, positions 1..512 (index 0 is unused so positions read as
// they are counted). Never cleared: each frame overwrites only the positions it fills.
using FrameBytes = std::array<std::uint8_t, kFrameBufferSize + 1>;

class DecodingState {
 public:
  DecodingState() = default;
  DecodingState(const DecodingState&) = delete;
  DecodingState& operator=(const DecodingState&) = delete;

  // Record n of the run, n in 1..recordCount (at most recordCapacity).
  // A copy: const, so that writing to it does not compile instead of doing nothing.
  [[nodiscard]] const TelemetryRecord record(int n) const { return RecordTable.record(n); }

  // A new run overwrites from record 1 on: the table holds the records of the current run once
  // it has stored its first one.
  RecordColumns RecordTable;
  std::int32_t recordCount = 0;
  // Records kept per run; frames beyond are counted, not kept.
  std::int32_t recordCapacity = kRecordCapacity;
  // The table could not grow in this run: no later frame is kept, so that it holds no gap.
  bool tableOutOfMemory = false;
  FrameBytes FrameBuffer{};
  std::int16_t frameLength = 0;
  bool escapePending = false;
  std::string currentInputPath;
};

// One byte per character (ISO-8859-1) to UTF-8.
[[nodiscard]] std::string latin1ToUtf8(std::string_view latin1);

}  // namespace velmora4
