// SPDX-License-Identifier: GPL-3.0-or-later
// What the programs need to know of a terminal: whether a standard stream is one, and how wide
// it is, so that a progress line is drawn only where a person reads it and fits one row.
#pragma once

namespace velmora4 {

[[nodiscard]] bool standardErrorIsTerminal();
[[nodiscard]] bool standardOutputIsTerminal();
// The columns of the terminal standard error is; 0 when not known.
[[nodiscard]] int standardErrorColumns();

}  // namespace velmora4
