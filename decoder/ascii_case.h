// SPDX-License-Identifier: GPL-3.0-or-later
// Case folding of ASCII letters only: selection order and settings keys must not depend on the
// locale, and bytes of other encodings stay as they are.
#pragma once

#include <string_view>

namespace velmora4 {

[[nodiscard]] constexpr char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

[[nodiscard]] constexpr bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  }
  return true;
}

}  // namespace velmora4
