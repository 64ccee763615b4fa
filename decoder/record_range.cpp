// SPDX-License-Identifier: GPL-3.0-or-later
#include "decoder/record_range.h"

#include "decoder/text_conversions.h"

namespace velmora4 {

std::optional<RecordRange> parseRecordRange(std::string_view text) {
  const std::size_t dash = text.find('-');
  // Text with no dash, or a lone "-", names no range.
  if (dash == std::string_view::npos || text.size() == 1) return std::nullopt;
  RecordRange range;
  const std::string_view first = text.substr(0, dash);
  const std::string_view last = text.substr(dash + 1);
  if (!first.empty()) {
    const auto n = parseWholeNumber(first);
    if (!n || *n == 0) return std::nullopt;
    range.first = *n;
  }
  if (!last.empty()) {
    const auto n = parseWholeNumber(last);
    if (!n || *n == 0) return std::nullopt;
    range.last = *n;
  }
  // A missing side keeps its default, so "-B" starts at 1 and "A-" runs to UINT64_MAX; "5-3" is
  // rejected, as is a 0 on either side.
  if (range.first > range.last) return std::nullopt;
  return range;
}

}  // namespace velmora4
