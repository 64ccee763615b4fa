// std::to_chars gives exact, locale-independent conversions (the same digits printf gives in
// the C locale), so the separator can be swapped in afterwards.
#include "value_text.h"

#include <array>
#include <charconv>
#include <cmath>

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

}  // namespace

std::string formatTwoDecimals(double value, std::string_view decimalSeparator) {
  if (auto text = nonFiniteText(value)) return *text;
  std::array<char, 400> buffer;  // room for the largest double in fixed notation
  const auto result =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 2);
  return localise({buffer.data(), result.ptr}, decimalSeparator);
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
