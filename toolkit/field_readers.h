// SPDX-License-Identifier: GPL-3.0-or-later
// The toolkit of small stateless readers and conversions: integers assembled from byte runs,
// typed readers over the frame buffer, and a few text and number conversions. The programs do
// not link it: the decoder reads its fields with loads of its own, and these stay as the
// reference the decoder's tests and a future tool can hold to.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "decoder/record_table.h"

namespace velmora4 {

// A byte array with its own bounds: bytes[0] stands at index `lowerBound`.
struct IndexedBytes {
  std::span<const std::uint8_t> bytes;
  std::int32_t lowerBound = 1;
};

inline constexpr std::string_view kRangeMessage =
    "Start record can not be greater then End record...!";

// Told the range message; the caller decides whether anyone sees it.
using RangeMessageHandler = std::function<void(std::string_view message)>;

// The byte at startIndex is the least significant. An endIndex below 1 stands for the array's
// upper bound. An inverted or negative range calls onRangeMessage and gives -1; any other
// failure (an index outside the array, a range past 32767) gives 0 quietly. A one-byte range is
// always read unsigned.
[[nodiscard]] double AssembleLittleEndian(IndexedBytes bytes, std::int32_t startIndex,
                                          std::int32_t endIndex, bool isUnsigned,
                                          const RangeMessageHandler& onRangeMessage = {});

namespace readers_detail {
// Frame positions 1..512 hold data; anything else is outside the buffer.
[[nodiscard]] constexpr bool inFrame(std::int32_t position) {
  return position >= 1 && position <= kFrameBufferSize;
}
}  // namespace readers_detail

// Integer readers at frame position n; no value when a position lies outside 1..512.
// The two readers the decoder uses for every frame are inline: with a constant position the
// bounds checks fold away.
[[nodiscard]] inline std::optional<std::int32_t> ReadUInt16LE(const FrameBytes& frame, std::int16_t n) {
  if (!readers_detail::inFrame(n) || !readers_detail::inFrame(n + 1)) return std::nullopt;
  const auto at = static_cast<std::size_t>(n);
  return static_cast<std::int32_t>(frame[at]) | static_cast<std::int32_t>(frame[at + 1]) << 8;
}
[[nodiscard]] std::optional<std::int16_t> ReadInt16LE(const FrameBytes& frame, std::int16_t n);
[[nodiscard]] std::optional<std::int16_t> ReadInt8(const FrameBytes& frame, std::int16_t n);
[[nodiscard]] std::optional<std::int32_t> ReadInt32BE(const FrameBytes& frame, std::int16_t n);

// Positions n..n+3 as a little-endian IEEE 754 single; positions outside 1..512 read as 0.
// NaN, infinities and denormals pass through unchanged.
[[nodiscard]] inline float ReadSingleLE(const FrameBytes& frame, std::int16_t n) {
  std::uint32_t bits = 0;  // little-endian bytes into a float's storage, whatever the host's order
  for (std::int32_t i = 0; i < 4; ++i) {
    if (readers_detail::inFrame(n + i)) bits |= static_cast<std::uint32_t>(frame[static_cast<std::size_t>(n + i)]) << (8 * i);
  }
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

[[nodiscard]] std::string HexByte(std::uint8_t value);
[[nodiscard]] std::string BinaryByte(std::uint8_t value);
[[nodiscard]] std::uint8_t ShiftRightOne(std::uint8_t value);
[[nodiscard]] std::uint8_t ShiftRightN(std::uint8_t value, std::int16_t count);

// "<days>d hh:mm:ss", days rounded toward minus infinity: -1 gives "-1d 23:59:59".
[[nodiscard]] std::string FormatDuration(std::int32_t seconds);

struct DateTime {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  friend bool operator==(const DateTime&, const DateTime&) = default;
};

// 1970-01-01 00:00:00 plus the seconds (fraction dropped toward minus infinity), no time zone.
// No value for NaN, infinities, or a date outside the years 1 to 9999.
[[nodiscard]] std::optional<DateTime> UnixSecondsToDate(double seconds);

// Hexadecimal text, optionally prefixed "0x"/"0X" or "&H"/"&h"; the leading hex digits are
// read. No digits, or more than eight significant ones, give 0. Up to four digits read as
// their unsigned value; eight digits with the top bit set read as a negative 32-bit number.
[[nodiscard]] std::int32_t ParseHexText(std::string_view text);

}  // namespace velmora4
