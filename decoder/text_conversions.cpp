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

}  // namespace velmora4
