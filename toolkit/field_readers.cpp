// SPDX-License-Identifier: GPL-3.0-or-later
// The toolkit's readers and conversions. The byte assembly works step by step in double
// precision, as its rule is stated, so every reader built on it gives that rule's results.
#include "toolkit/field_readers.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace velmora4 {
namespace {

// Both startIndex + 1 and the end index are held to this limit, so an end of 32768 makes the
// assembly return 0.
constexpr std::int32_t kLoopIndexMax = 32767;  // the assembly loop counts in 16 bits

using readers_detail::inFrame;

// Copies N frame bytes starting at `first`; if any position fails inFrame the whole read gives
// nullopt, so a reader never sees a partial copy. For example, N 4 and first 10 read positions 10
// to 13.
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> copyPositions(const FrameBytes& frame,
                                                         std::int32_t first) {
  std::array<std::uint8_t, N> local{};
  for (std::size_t i = 0; i < N; ++i) {
    const auto position = first + static_cast<std::int32_t>(i);
    if (!inFrame(position)) return std::nullopt;
    local[i] = frame[static_cast<std::size_t>(position)];
  }
  return local;
}

}  // namespace

double AssembleLittleEndian(IndexedBytes bytes, std::int32_t startIndex, std::int32_t endIndex,
                            bool isUnsigned, const RangeMessageHandler& onRangeMessage) {
  // Indices run from lowerBound to upper, for example 1 to 2 for two bytes with lowerBound 1.
  const std::int64_t upper =
      static_cast<std::int64_t>(bytes.lowerBound) + static_cast<std::int64_t>(bytes.bytes.size()) - 1;
  std::int64_t end = endIndex;
  // An endIndex below 1 means "through the last byte".
  if (end < 1) end = upper;
  if (startIndex > end || startIndex < 0) {
    if (onRangeMessage) onRangeMessage(kRangeMessage);
    return -1;
  }
  // Failures past the range check end the routine quietly with 0.
  if (startIndex < bytes.lowerBound || end > upper) return 0;
  if (startIndex + 1 > kLoopIndexMax || end > kLoopIndexMax) return 0;

  // Maps index i to vector offset i - lowerBound.
  const auto at = [&](std::int64_t i) {
    return static_cast<double>(bytes.bytes[static_cast<std::size_t>(i - bytes.lowerBound)]);
  };
  double value = at(startIndex);
  double weight = 1;
  for (std::int64_t i = startIndex + 1; i <= end; ++i) {
    weight *= 256;
    const double b = at(i);
    // Only the last byte carries the sign. Two bytes FF FF signed give 255 + (255 - 256) * 256 =
    // -1, and 34 12 give 0x34 + 0x12 * 256 = 4660. When start equals end the loop never runs, so a
    // single byte comes back as 0 to 255 even when it is signed.
    if (i == end && b > 127 && !isUnsigned) {
      value += (b - 256) * weight;
    } else {
      value += b * weight;
    }
  }
  return value;
}

std::optional<std::int16_t> ReadInt16LE(const FrameBytes& frame, std::int16_t n) {
  const auto local = copyPositions<2>(frame, n);
  if (!local) return std::nullopt;
  // Frame byte n is the low byte and n + 1 the high byte.
  return static_cast<std::int16_t>(AssembleLittleEndian({*local, 1}, 1, 2, false));
}

std::optional<std::int16_t> ReadInt8(const FrameBytes& frame, std::int16_t n) {
  const auto local = copyPositions<1>(frame, n);
  if (!local) return std::nullopt;
  // Following the assembly, byte FF reads as 255 here, which fits in int16.
  return static_cast<std::int16_t>(AssembleLittleEndian({*local, 1}, 1, 1, false));
}

std::optional<std::int32_t> ReadInt32BE(const FrameBytes& frame, std::int16_t n) {
  const auto bigEndian = copyPositions<4>(frame, n);
  if (!bigEndian) return std::nullopt;
  // The reader, not the assembly, decides the byte order: position n is the most significant.
  const std::array<std::uint8_t, 4> local{(*bigEndian)[3], (*bigEndian)[2], (*bigEndian)[1],
                                          (*bigEndian)[0]};
  // Bytes 00 00 01 02 at n are reversed to 02 01 00 00 and assemble to 258.
  return static_cast<std::int32_t>(AssembleLittleEndian({local, 1}, 1, 4, false));
}

std::string HexByte(std::uint8_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // High nibble first, in uppercase: 0x3C gives "3C".
  return {kDigits[value >> 4], kDigits[value & 0x0F]};
}

std::string BinaryByte(std::uint8_t value) {
  // Bit 0 lands in out[7], so the most significant bit prints first: 5 gives "00000101".
  std::string out(8, '0');
  for (int bit = 0; bit < 8; ++bit) {
    if (value & (1u << bit)) out[static_cast<std::size_t>(7 - bit)] = '1';
  }
  return out;
}

std::uint8_t ShiftRightOne(std::uint8_t value) { return static_cast<std::uint8_t>(value >> 1); }

std::uint8_t ShiftRightN(std::uint8_t value, std::int16_t count) {
  // A count of 0 or less leaves the value unchanged, and 8 or more gives 0.
  if (count <= 0) return value;
  if (count >= 8) return 0;
  return static_cast<std::uint8_t>(value >> count);
}

std::string FormatDuration(std::int32_t seconds) {
  // 64-bit arithmetic keeps 86400 * days from overflowing.
  const std::int64_t total = seconds;
  std::int64_t days = total / 86400;
  // Days round down, so -1 gives days -1 and rest 86399, which prints "-1d 23:59:59"; 90061 gives
  // "1d 01:01:01".
  if (total % 86400 != 0 && total < 0) --days;  // toward minus infinity
  std::int64_t rest = total - 86400 * days;
  const std::int64_t hours = rest / 3600;
  rest -= 3600 * hours;
  const std::int64_t minutes = rest / 60;
  rest -= 60 * minutes;
  char text[64];
  std::snprintf(text, sizeof text, "%lldd %02lld:%02lld:%02lld", static_cast<long long>(days),
                static_cast<long long>(hours), static_cast<long long>(minutes),
                static_cast<long long>(rest));
  return text;
}

std::optional<DateTime> UnixSecondsToDate(double seconds) {
  using namespace std::chrono;
  if (!std::isfinite(seconds)) return std::nullopt;
  constexpr sys_days kFirst{year{1} / January / 1};
  constexpr sys_days kPastLast{year{10000} / January / 1};
  // Fractions round down, so -0.5 becomes -1, which is 1969-12-31 23:59:59 UTC.
  const double whole = std::floor(seconds);
  // Only years 1 through 9999 of the proleptic Gregorian calendar are accepted; anything else
  // gives nullopt.
  if (whole < static_cast<double>(sys_seconds{kFirst}.time_since_epoch().count()) ||
      whole >= static_cast<double>(sys_seconds{kPastLast}.time_since_epoch().count())) {
    return std::nullopt;
  }
  const sys_seconds moment{std::chrono::seconds{static_cast<std::int64_t>(whole)}};
  const sys_days day = floor<days>(moment);
  const year_month_day date{day};
  // Because the day was floored, the time of day is always within [0, 86400) seconds.
  const hh_mm_ss time{moment - day};
  return DateTime{static_cast<int>(date.year()),         static_cast<int>(static_cast<unsigned>(date.month())),
                  static_cast<int>(static_cast<unsigned>(date.day())), static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count())};
}

std::int32_t ParseHexText(std::string_view text) {
  // An optional "0x" or "&h" prefix, in either case, is skipped.
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
  } else if (text.size() >= 2 && text[0] == '&' && (text[1] == 'h' || text[1] == 'H')) {
    text.remove_prefix(2);
  }
  std::uint64_t value = 0;
  int digits = 0;
  int significant = 0;
  for (const char c : text) {
    int digit = 0;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else break;
    ++digits;
    // Leading zeros do not count toward the 8-digit limit, so "000000001" still parses.
    if (value != 0 || digit != 0) ++significant;
    if (significant > 8) return 0;  // does not fit 32 bits: the conversion fails
    value = value * 16 + static_cast<std::uint64_t>(digit);
  }
  // Empty text, or text with no hex digit after the prefix, gives 0.
  if (digits == 0) return 0;
  // Values above 0x7FFFFFFF wrap through uint32, so "FFFFFFFF" gives -1.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

}  // namespace velmora4
