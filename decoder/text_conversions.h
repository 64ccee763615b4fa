// Two text conversions the programs share: a column padded with blanks, and a whole number
// read from all of a text.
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

}  // namespace velmora4
