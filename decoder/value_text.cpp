// SPDX-License-Identifier: GPL-3.0-or-later
// std::to_chars gives exact, locale-independent conversions (the same digits printf gives in
// the C locale), so the separator can be swapped in afterwards.
#include "decoder/value_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace velmora4 {
namespace {

std::optional<std::string> nonFiniteText(double value) {
  if (std::isnan(value)) return std::string("nan");
  if (std::isinf(value)) return std::string(value < 0 ? "-inf" : "inf");
  return std::nullopt;
}

// Replaces the '.' of a C-locale number and drops the sign of a zero result.
std::string localise(std::string_view digits, std::string_view decimalSeparator) {
  bool allZero = true;
  for (const char c : digits) {
    if (c >= '1' && c <= '9') allZero = false;
    if (c == 'e') break;
  }
  if (allZero && !digits.empty() && digits.front() == '-') digits.remove_prefix(1);
  std::string out;
  out.reserve(digits.size() + decimalSeparator.size());
  for (const char c : digits) {
    if (c == '.') {
      out.append(decimalSeparator);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Below this, value * 100 rounded is an integer far inside 64 bits.
constexpr double kFastLimit = 1e13;

// The magnitude of a finite value below kFastLimit in hundredths, rounded by its exact binary
// value with ties to even, as printf does. The double is taken apart into its integer
// mantissa and power of two, so value * 100 is exact in integers: no floating-point rounding.
[[gnu::always_inline]] inline std::uint64_t roundedHundredths(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const auto exponentBits = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  int exponent = -1074;  // subnormal
  if (exponentBits != 0) {
    mantissa |= std::uint64_t{1} << 52;
    exponent = exponentBits - 1075;
  }
  const std::uint64_t scaled = mantissa * 100;  // below 2^60
  if (exponent >= 0) return scaled << exponent;  // an integer value: below 1e15 here
  const int shift = -exponent;
  if (shift >= 64) return 0;  // below 2^-11: less than half a hundredth
  std::uint64_t hundredths = scaled >> shift;
  const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
  const std::uint64_t half = std::uint64_t{1} << (shift - 1);
  if (rest > half || (rest == half && (hundredths & 1) != 0)) ++hundredths;
  return hundredths;
}

// "00" to "99", for writing two digits at a time.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

constexpr std::array<std::uint64_t, 20> kPowersOfTen = [] {
  std::array<std::uint64_t, 20> powers{};
  std::uint64_t p = 1;
  for (auto& power : powers) {
    power = p;
    p *= 10;
  }
  return powers;
}();

// The number of decimal digits of n (1 for 0).
int decimalDigits(std::uint64_t n) {
  // bit_width * log10(2), then one comparison corrects it.
  const int guess = (static_cast<int>(std::bit_width(n)) * 1233) >> 12;
  return guess + (n >= kPowersOfTen[static_cast<std::size_t>(guess)] ? 1 : 0) + (n == 0 ? 1 : 0);
}

// Writes sign, whole digits, separator and two decimals forward at `out`, each digit pair stored
// straight into place; returns the end.
[[gnu::always_inline]] inline char* putHundredths(char* out, std::uint64_t hundredths, bool negative, std::string_view decimalSeparator) {
  if (negative && hundredths != 0) *out++ = '-';  // a result of zero carries no minus sign
  std::uint64_t whole = hundredths / 100;
  char* p = out + decimalDigits(whole);
  char* const wholeEnd = p;
  while (whole >= 100) {
    p -= 2;
    std::memcpy(p, &kDigitPairs[2 * (whole % 100)], 2);
    whole /= 100;
  }
  if (whole >= 10) {
    std::memcpy(p - 2, &kDigitPairs[2 * whole], 2);
  } else {
    p[-1] = static_cast<char>('0' + whole);
  }
  p = wholeEnd;
  if (decimalSeparator.size() == 1) {
    *p++ = decimalSeparator.front();
  } else {
    std::memcpy(p, decimalSeparator.data(), decimalSeparator.size());
    p += decimalSeparator.size();
  }
  std::memcpy(p, &kDigitPairs[2 * (hundredths % 100)], 2);
  return p + 2;
}

// The general path: non-finite values, values from kFastLimit on, long separators.
char* writeTwoDecimalsSlow(char* out, double value, std::string_view decimalSeparator) {
  if (!std::isfinite(value)) {
    const std::string_view text = std::isnan(value) ? "nan" : value < 0 ? "-inf" : "inf";
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
  }
  std::array<char, 400> buffer;  // room for the largest double in fixed notation
  const auto result =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 2);
  std::string_view digits(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
  if (digits.front() == '-' && digits.find_first_of("123456789") == std::string_view::npos) {
    digits.remove_prefix(1);  // -0.001 and -0.0 give 0.00
  }
  // Fixed notation with two decimals always ends in '.' and two digits.
  const std::string_view whole = digits.substr(0, digits.size() - 3);
  char* p = std::copy(whole.begin(), whole.end(), out);
  p = std::copy(decimalSeparator.begin(), decimalSeparator.end(), p);
  return std::copy(digits.end() - 2, digits.end(), p);
}

inline char* writeTwoDecimalsInline(char* out, double value, std::string_view decimalSeparator) {
  if (std::fabs(value) < kFastLimit && decimalSeparator.size() <= kMaxSeparator) [[likely]] {
    return putHundredths(out, roundedHundredths(value), std::signbit(value), decimalSeparator);
  }
  return writeTwoDecimalsSlow(out, value, decimalSeparator);  // NaN fails the comparison too
}

}  // namespace

char* writeTwoDecimals(char* out, double value, std::string_view decimalSeparator) {
  return writeTwoDecimalsInline(out, value, decimalSeparator);
}

char* writeTwoDecimalsEach(char* out, std::span<const double> values, std::string_view decimalSeparator,
                           char terminator) {
  for (const double value : values) {
    out = writeTwoDecimalsInline(out, value, decimalSeparator);
    *out++ = terminator;
  }
  return out;
}

void appendTwoDecimals(std::string& out, double value, std::string_view decimalSeparator) {
  std::array<char, kTwoDecimalsRoom> buffer;
  if (decimalSeparator.size() > kMaxSeparator) {
    std::string text(kTwoDecimalsRoom + decimalSeparator.size(), '\0');
    text.resize(static_cast<std::size_t>(writeTwoDecimals(text.data(), value, decimalSeparator) - text.data()));
    out += text;
    return;
  }
  const char* end = writeTwoDecimals(buffer.data(), value, decimalSeparator);
  out.append(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
}

std::string formatTwoDecimals(double value, std::string_view decimalSeparator) {
  std::string out;
  appendTwoDecimals(out, value, decimalSeparator);
  return out;
}

std::string formatPlainNumber(double value, std::string_view decimalSeparator) {
  if (auto text = nonFiniteText(value)) return *text;
  std::array<char, 64> buffer;
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return localise({buffer.data(), result.ptr}, decimalSeparator);
}

std::optional<std::string> valueText(DisplayKind kind, double value,
                                     std::string_view decimalSeparator) {
  switch (kind) {
    case DisplayKind::TwoDecimals:
      return formatTwoDecimals(value, decimalSeparator);
    case DisplayKind::PlainNumber:
      return formatPlainNumber(value, decimalSeparator);
    case DisplayKind::NotAvailable:
      return std::string("n/a");
    case DisplayKind::OnOff:
      if (value == 1) return std::string("ON");
      if (value == 0) return std::string("OFF");
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace velmora4
