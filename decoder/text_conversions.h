// SPDX-License-Identifier: GPL-3.0-or-later
// Text conversions the programs share: a column padded with blanks, a whole number read from all
// of a text, and a piece of a file quoted safely for a message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora4 {

// The text followed by blanks up to `width` characters (UTF-8 code points); never shortens.
[[nodiscard]] std::string PadRight(std::string_view text, std::int16_t width);

// A whole decimal number, all of the text: no sign, blanks, fraction or overflow.
[[nodiscard]] std::optional<std::uint64_t> parseWholeNumber(std::string_view text);

// The text in single quotes, fit to be written to a terminal: control bytes (C0, DEL, C1) and
// bytes that are not UTF-8 as \xNN, a backslash as \\, and a text longer than `most` bytes cut
// there (at a character's start) with "..." after the closing quote.
inline constexpr std::size_t kQuotedMost = 60;
[[nodiscard]] std::string quotedForMessage(std::string_view text, std::size_t most = kQuotedMost);

}  // namespace velmora4
