// std::to_chars gives exact, locale-independent conversions (the same digits printf gives in
// the C locale), so the separator can be swapped in afterwards.
#include "value_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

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

// Below this, value * 100 and its neighbouring half-integers are exact doubles.
constexpr double kFastLimit = 1e13;

// The value in hundredths, rounded by its exact binary value with ties to even, as printf
// does: fma gives the sign of value * 100 - (n + 0.5) without rounding error.
std::int64_t roundedHundredths(double value) {
  const double n = std::floor(value * 100);
  const double aboveHalf = std::fma(value, 100, -(n + 0.5));
  double rounded = n;
  if (aboveHalf > 0 || (aboveHalf == 0 && std::fmod(n, 2) != 0)) rounded = n + 1;
  return static_cast<std::int64_t>(rounded);
}

void appendHundredths(std::string& out, std::int64_t hundredths, std::string_view decimalSeparator) {
  // A result of zero carries no minus sign.
  if (hundredths < 0) out.push_back('-');
  auto magnitude = static_cast<std::uint64_t>(hundredths < 0 ? -hundredths : hundredths);
  char digits[24];
  char* end = digits + sizeof digits;
  char* p = end;
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0 || end - p < 3);  // at least one digit before the separator
  out.append(p, static_cast<std::size_t>(end - 2 - p));
  out.append(decimalSeparator);
  out.append(end - 2, 2);
}

}  // namespace

void appendTwoDecimals(std::string& out, double value, std::string_view decimalSeparator) {
  if (!std::isfinite(value)) {
    out += std::isnan(value) ? "nan" : value < 0 ? "-inf" : "inf";
    return;
  }
  if (std::fabs(value) < kFastLimit) {
    appendHundredths(out, roundedHundredths(value), decimalSeparator);
    return;
  }
  std::array<char, 400> buffer;  // room for the largest double in fixed notation
  const auto result =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 2);
  std::string_view digits(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
  if (digits.front() == '-' && digits.find_first_of("123456789") == std::string_view::npos) {
    digits.remove_prefix(1);  // -0.001 and -0.0 give 0.00
  }
  // Fixed notation with two decimals always ends in '.' and two digits.
  out.append(digits.substr(0, digits.size() - 3));
  out.append(decimalSeparator);
  out.append(digits.substr(digits.size() - 2));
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
