// SPDX-License-Identifier: GPL-3.0-or-later
// The instant a time-stamp text names, for outputs that carry time as a number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora4 {

// Milliseconds since 1970-01-01 00:00:00 UTC of a stamp "dd.mm.yyyy hh:mm:ss[.fff] UTC", with
// or without the frame's leading marker byte (TAB) and blanks around the parts. Digits beyond
// milliseconds are cut off. No value when the text does not name a valid date and time that way.
[[nodiscard]] std::optional<std::int64_t> stampMilliseconds(std::string_view stamp);

// The stamp text of an instant, "dd.mm.yyyy hh:mm:ss.fff UTC": what stampMilliseconds() reads
// back, for any instant a stamp can name (years 0000 to 9999).
[[nodiscard]] std::string stampTextOf(std::int64_t milliseconds);

// The system clock's now, counted the same way: the receive time of a live frame.
[[nodiscard]] std::int64_t millisecondsNow();

}  // namespace velmora4
