// SPDX-License-Identifier: GPL-3.0-or-later
#include "decoder/text_conversions.h"

#include <charconv>

namespace velmora4 {

std::string PadRight(std::string_view text, std::int16_t width) {
  std::int32_t length = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++length;  // count code points
  }
  std::string out(text);
  if (width > length) out.append(static_cast<std::size_t>(width - length), ' ');
  return out;
}

std::optional<std::uint64_t> parseWholeNumber(std::string_view text) {
  std::uint64_t n = 0;
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

namespace {

// The length of the UTF-8 sequence at the start of `s` (1 to 4), or 0 when none starts there.
// Overlong forms, surrogates and code points beyond U+10FFFF are no sequence.
std::size_t utf8Length(std::string_view s) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b = byte(0);
  if (b < 0x80) return 1;
  std::size_t n = 0;
  std::uint32_t cp = 0;
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
    cp = b & 0x1Fu;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    cp = b & 0x0Fu;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    cp = b & 0x07u;
  } else {
    return 0;
  }
  if (s.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (byte(i) & 0x3Fu);
  }
  const std::uint32_t least = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
  if (cp < least || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
  return n;
}

}  // namespace

std::string quotedForMessage(std::string_view text, std::size_t most) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "'";
  std::size_t i = 0;
  while (i < text.size() && i < most) {
    const auto b = static_cast<unsigned char>(text[i]);
    const std::size_t n = utf8Length(text.substr(i));
    // A C1 control (U+0080..U+009F) is two bytes C2 80..C2 9F; some terminals act on those too.
    const bool c1 = n == 2 && b == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
    if (n == 0 || b < 0x20 || b == 0x7F || c1) {
      const std::size_t count = c1 ? 2 : 1;
      for (std::size_t k = 0; k < count; ++k) {
        const auto e = static_cast<unsigned char>(text[i + k]);
        ((out += "\\x") += kHex[e >> 4]) += kHex[e & 0x0F];
      }
      i += count;
    } else if (b == '\\') {
      out += "\\\\";
      ++i;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  out += '\'';
  if (i < text.size()) out += "...";
  return out;
}

}  // namespace velmora4
