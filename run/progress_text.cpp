// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/progress_text.h"

#include <algorithm>
#include <cmath>

namespace velmora4 {

std::string groupedCount(std::uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A space goes before each digit from which a multiple of three digits remain: in 684312, i =
    // 3 leaves three, giving "684 312"; in 1000, i = 1 gives "1 000".
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(' ');
    out.push_back(digits[i]);
  }
  return out;
}

std::string progressText(std::string_view name, const Progress& p) {
  std::string text(name);
  text += " \u2014 ";
  if (p.bytesTotal > 0) {
    // Rounded down: 100 % only once all of it is done.
    const std::uint64_t percent = std::min<std::uint64_t>(p.bytesDone, p.bytesTotal) * 100 / p.bytesTotal;
    text += std::to_string(percent) + " % \u00B7 ";
  }
  text += groupedCount(p.records) + (p.records == 1 ? " record" : " records");
  if (p.seconds >= 0.1) {
    // Decimal megabytes per second, rounded to the nearest whole: 48 000 000 bytes in 0.1 s read
    // as 480 MB/s.
    const double megabytesPerSecond = static_cast<double>(p.bytesDone) / 1e6 / p.seconds;
    text += " \u00B7 " + std::to_string(std::llround(megabytesPerSecond)) + " MB/s";
  }
  return text;
}

}  // namespace velmora4
