// The decoded data of one run: the record table, its count, the frame buffer with its two
// counters, and the input being decoded. One object, owned by the application and handed on by
// reference, so every test and every window starts from a fresh state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora4 {

inline constexpr int kFieldCount = 43;
inline constexpr int kRecordCapacity = 10000;
inline constexpr int kFrameBufferSize = 512;
inline constexpr int kSourceLength = 7;

// One decoded telemetry frame. `stamp` and `source` hold one byte per character, ISO-8859-1
// (byte b is U+00bb).
struct TelemetryRecord {
  std::string stamp;
  std::string source;
  std::array<double, kFieldCount> values{};
};

// Bytes of the frame being read, positions 1..512 (index 0 is unused so positions read as
// they are counted). Never cleared: each frame overwrites only the positions it fills.
using FrameBytes = std::array<std::uint8_t, kFrameBufferSize + 1>;

class DecodingState {
 public:
  DecodingState();
  DecodingState(const DecodingState&) = delete;
  DecodingState& operator=(const DecodingState&) = delete;

  // Record n of the run, n in 1..kRecordCapacity.
  [[nodiscard]] TelemetryRecord& record(int n) { return RecordTable[static_cast<std::size_t>(n - 1)]; }
  [[nodiscard]] const TelemetryRecord& record(int n) const {
    return RecordTable[static_cast<std::size_t>(n - 1)];
  }

  // All kRecordCapacity records exist from the start; a new run overwrites from index 1 on.
  std::vector<TelemetryRecord> RecordTable;
  std::int32_t recordCount = 0;
  FrameBytes FrameBuffer{};
  std::int16_t frameLength = 0;
  bool escapePending = false;
  std::string currentInputPath;
};

}  // namespace velmora4
