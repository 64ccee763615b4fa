// SPDX-License-Identifier: GPL-3.0-or-later
#include "decoder/printable.h"

namespace velmora4 {

std::string printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Tab and newline are escaped as well, and bytes 0x80 and above pass unchanged, so UTF-8 names
    // stay readable; byte 0x1B becomes \x1b.
    if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace velmora4
