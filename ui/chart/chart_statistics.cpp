// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chart/chart_statistics.h"

#include <cmath>

#include "decoder/value_text.h"
#include "ui/chart/time_axis.h"

namespace velmora4 {

// Every value counts toward frames, and exact 1 or 0 toward on or off, but only finite values feed
// min, max and mean; for {1, NaN, 3} that gives 3 frames, 2 numbers, min 1, max 3, mean 2.
FieldStatistics statisticsOf(std::span<const double> values) {
  FieldStatistics s;
  s.frames = values.size();
  CarefulSum sum;
  for (const double v : values) {
    if (v == 1) ++s.on;
    if (v == 0) ++s.off;
    if (!std::isfinite(v)) continue;
    // The first finite value seeds min and max, so no sentinel start value is needed.
    if (s.numbers == 0 || v < s.min) s.min = v;
    if (s.numbers == 0 || v > s.max) s.max = v;
    sum.add(v);
    ++s.numbers;
  }
  // With no finite values the mean keeps its default.
  if (s.numbers > 0) s.mean = sum.value() / static_cast<double>(s.numbers);
  return s;
}

std::string statisticsText(const FieldStatistics& s, DisplayKind kind, int first, int last,
                           std::string_view decimalSeparator) {
  if (last < first) return {};
  // First 40 and last 72 name the frames "#40-72"; a single frame, first equal to last, is just
  // "#40".
  return statisticsText(s, kind, "#" + std::to_string(first) + (last > first ? "-" + std::to_string(last) : ""),
                        decimalSeparator);
}

std::string framesInTimeText(int count, std::int64_t earliestMs, std::int64_t latestMs) {
  // When the two times fall on different days, each end gets the day text in front.
  const bool days = onDifferentDays(earliestMs, latestMs);
  const auto at = [days](std::int64_t ms) {
    return days ? timeTickText(ms, 86400, false) + " " + timeTickText(ms, 1, false) : timeTickText(ms, 1, false);
  };
  const std::string from = at(earliestMs);
  const std::string to = at(latestMs);
  // Equal texts at both ends show one time, not "t-t".
  return std::to_string(count) + (count == 1 ? " frame " : " frames ") + from + (to != from ? "-" + to : "");
}

std::string statisticsText(const FieldStatistics& s, DisplayKind kind, std::string_view frames,
                           std::string_view decimalSeparator) {
  if (s.frames == 0) return {};
  std::string text = std::string(frames) + ": ";
  // Appends only a positive remainder, so a field where every frame was counted gets no bracket.
  const auto others = [&](std::size_t counted, const char* what) {
    const std::size_t rest = s.frames - counted;
    if (rest > 0) text += "  (" + std::to_string(rest) + ' ' + what + ')';
  };
  switch (kind) {
    case DisplayKind::OnOff:
      text += "ON " + std::to_string(s.on) + "  OFF " + std::to_string(s.off);
      // For 10 frames with 4 ON and 5 OFF, this appends "(1 neither)".
      others(s.on + s.off, "neither");
      return text;
    case DisplayKind::NotAvailable:
      return text + std::to_string(s.frames) + (s.frames == 1 ? " frame, n/a" : " frames, n/a");
    case DisplayKind::TwoDecimals:
    case DisplayKind::PlainNumber:
      break;
  }
  if (s.numbers == 0) return text + "no numbers";
  // Whole-numbered fields keep their plain texts; their mean needs decimals all the same.
  const auto number = [&](double v) {
    return kind == DisplayKind::PlainNumber ? formatPlainNumber(v, decimalSeparator)
                                            : formatTwoDecimals(v, decimalSeparator);
  };
  text += "min " + number(s.min) + "  mean " + formatTwoDecimals(s.mean, decimalSeparator) + "  max " + number(s.max);
  // Non-finite values were left out of numbers, so they show here as "not numbers".
  others(s.numbers, "not numbers");
  return text;
}

}  // namespace velmora4
