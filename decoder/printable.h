// SPDX-License-Identifier: GPL-3.0-or-later
// File names as the command line shows them: a name holding a newline or an escape sequence
// would break a message out of its line, forge one a script reads, or drive the terminal.
#pragma once

#include <string>
#include <string_view>

namespace velmora4 {

// The text with each control byte (below 0x20, and 0x7F) written as \xNN; all else as it is.
[[nodiscard]] std::string printable(std::string_view text);

}  // namespace velmora4
