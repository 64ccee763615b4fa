// SPDX-License-Identifier: GPL-3.0-or-later
// Number texts as the record view and the exports write them. Locale-independent: the decimal
// separator is a parameter, so the window and the command line pass their user's locale.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "decoder/field_catalogue.h"

namespace velmora4 {

// Pattern "0.00": at least one digit before the separator, two after, no grouping, a leading
// minus; exact halves round by the exact binary value. A result of zero has no minus sign.
// NaN and infinities read nan, inf, -inf.
[[nodiscard]] std::string formatTwoDecimals(double value, std::string_view decimalSeparator);
// The same, appended to `out`.
void appendTwoDecimals(std::string& out, double value, std::string_view decimalSeparator);

// Separators up to this length take the fast path; a locale's is one or two bytes.
inline constexpr std::size_t kMaxSeparator = 8;
// Room writeTwoDecimals needs at `out`: the largest double's 309 digits, sign and decimals, and
// the separator beyond kMaxSeparator's length.
inline constexpr std::size_t kTwoDecimalsRoom = 400;
// The same, written at `out` (for lines built of many numbers); returns the end of the text.
// `out` must have kTwoDecimalsRoom bytes, plus the separator's length when it is longer than
// kMaxSeparator.
char* writeTwoDecimals(char* out, double value, std::string_view decimalSeparator);
// Each value so, followed by `terminator` (a line of a file); `out` needs the room of each.
char* writeTwoDecimalsEach(char* out, std::span<const double> values, std::string_view decimalSeparator,
                           char terminator);

// The shortest decimal text that reads back as the value: 1234, -12, 0.5 (with the separator).
[[nodiscard]] std::string formatPlainNumber(double value, std::string_view decimalSeparator);

// The text a value box shows for a field of this kind. No value for an ON/OFF field whose value
// is neither 0 nor 1: the box is then left as it was.
[[nodiscard]] std::optional<std::string> valueText(DisplayKind kind, double value,
                                                   std::string_view decimalSeparator);

}  // namespace velmora4
