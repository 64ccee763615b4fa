// SPDX-License-Identifier: GPL-3.0-or-later
// A section 1 manual page in man(7) markup, made from a program's parsed --help text.
#pragma once

#include <string>
#include <vector>

#include "tools/help_text.h"

namespace velmora4 {

struct ManPageInfo {
  std::string program;   // "velmora4-decode"
  std::string summary;   // the NAME line's words after the dash
  std::string source;    // "velmora4 0.2.2", the footer
  std::vector<std::string> seeAlso;  // other programs' section 1 pages
};

[[nodiscard]] std::string manPage(const HelpText& help, const ManPageInfo& info);

// Text as roff reads it literally: backslashes, lines starting with a control character,
// characters beyond ASCII as named code points, and the dashes of option names as minus signs
// (so that they can be copied from the page and searched for).
[[nodiscard]] std::string roffText(std::string_view text);

}  // namespace velmora4
