// The decoded data of one run: the record table, its count, the frame buffer with its two
// counters, and the input being decoded. One object, owned by the application and handed on by
// reference, so every test and every window starts from a fresh state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora4 {

inline constexpr int kFieldCount = 43;
inline constexpr int kRecordCapacity = 10000;          // records kept unless the settings say more
inline constexpr int kRecordCapacityMost = 10'000'000;  // the most the settings may ask for
inline constexpr int kFrameBufferSize = 512;
inline constexpr int kSourceLength = 7;

// One decoded telemetry frame. `stamp` and `source` hold one byte per character, ISO-8859-1
// (byte b is U+00bb); latin1ToUtf8() turns them into display text.
struct TelemetryRecord {
  std::string stamp;
  std::string source;
  std::array<double, kFieldCount> values{};
};

// The records of a run, kept field by field: a field over the whole run is one contiguous
// column that a chart or a statistic reads without gathering, and a stamp shared by the
// records after one stamp frame is stored once. Records are numbered from 1.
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
  // Stores a record; false when there is no memory for it.
  bool append(const TelemetryRecord& record);

  [[nodiscard]] std::span<const double> column(int field) const {
    return {columns_[static_cast<std::size_t>(field)].get(), size_};
  }
  [[nodiscard]] double value(int n, int field) const {
    return columns_[static_cast<std::size_t>(field)][static_cast<std::size_t>(n - 1)];
  }
  void setValue(int n, int field, double value) {
    columns_[static_cast<std::size_t>(field)][static_cast<std::size_t>(n - 1)] = value;
  }
  [[nodiscard]] std::string_view source(int n) const {
    const auto& s = sources_[static_cast<std::size_t>(n - 1)];
    return {s.data(), s.size()};
  }
  [[nodiscard]] const std::string& stamp(int n) const { return stamps_[stampIndex(n)]; }
  // Which of the distinct stamps record n carries: equal indices, equal stamps.
  [[nodiscard]] std::size_t stampIndex(int n) const { return stampOf_[static_cast<std::size_t>(n - 1)]; }
  [[nodiscard]] const std::vector<std::string>& stamps() const { return stamps_; }
  // stampIndex() of every record, in record order.
  [[nodiscard]] std::span<const std::uint32_t> stampIndices() const { return stampOf_; }

  // Record n as one piece, for whoever needs all of it.
  [[nodiscard]] TelemetryRecord record(int n) const;
  void copyRecord(int n, TelemetryRecord& into) const;

 private:
  bool grow(std::size_t capacity);

  struct FreeColumn {
    void operator()(double* p) const;
  };
  using Column = std::unique_ptr<double[], FreeColumn>;
  [[nodiscard]] static Column allocateColumn(std::size_t capacity);

  // Plain arrays rather than vectors: growing them leaves the new room untouched.
  std::array<Column, kFieldCount> columns_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::vector<std::array<char, kSourceLength>> sources_;
  std::vector<std::uint32_t> stampOf_;
  std::vector<std::string> stamps_;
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
  FrameBytes FrameBuffer{};
  std::int16_t frameLength = 0;
  bool escapePending = false;
  std::string currentInputPath;
};

// One byte per character (ISO-8859-1) to UTF-8.
[[nodiscard]] std::string latin1ToUtf8(std::string_view latin1);

}  // namespace velmora4
