// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/pass_report.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>

#include "decoder/stamp_time.h"
#include "report/field_keys.h"

namespace velmora4 {
namespace {

// The captions double as JSON keys through fieldKey, so renaming one changes both the CSV header
// and the JSON-lines keys.
constexpr std::array<std::string_view, 10> kColumns = {
    "Pass",   "Start", "End", "Seconds", "Frames", "Damaged", "Duplicates", "Median spacing", "Longest silence",
    "Missed (est.)"};

// Three decimals with a point whatever the C locale says, then the run's separator in its place.
std::string seconds(std::optional<double> value, std::string_view decimalSeparator) {
  if (!value) return {};
  char text[64];
  // to_chars ignores the locale, so the point is always "."; 12.5 becomes "12.500", and with ","
  // as separator "12,500".
  const auto end = std::to_chars(text, text + sizeof text, *value, std::chars_format::fixed, 3).ptr;
  std::string shown(text, end);
  // Fixed notation has at most one point, so one replacement is enough.
  if (const std::size_t point = shown.find('.'); point != std::string::npos) shown.replace(point, 1, decimalSeparator);
  return shown;
}

std::string timeText(std::optional<std::int64_t> ms) { return ms ? stampTextOf(*ms) : std::string(); }

// The figures of a pass as texts, in the columns' order.
std::array<std::string, kColumns.size()> cells(const PassFigures& p, std::string_view decimalSeparator, bool json) {
  // JSON takes raw UTC milliseconds, or null for a missing time; CSV takes the stamp text, or an
  // empty field.
  const auto instant = [&](std::optional<std::int64_t> ms) {
    if (json) return ms ? std::to_string(*ms) : std::string("null");
    return timeText(ms);
  };
  // JSON always receives "." as separator, so every figure given there stays a valid JSON number.
  const auto figure = [&](std::optional<double> v) { return json && !v ? std::string("null") : seconds(v, decimalSeparator); };
  // The order must match kColumns: the CSV header and the JSON keys are taken from it by position.
  return {std::to_string(p.number), instant(p.startMs),     instant(p.endMs),
          figure(p.seconds()),      std::to_string(p.frames), std::to_string(p.damaged),
          std::to_string(p.duplicates), figure(p.medianSpacing), figure(p.longestSilence),
          std::to_string(p.missed)};
}

}  // namespace

void writePassesCsv(std::ostream& out, std::span<const PassFigures> passes, std::string_view decimalSeparator) {
  const auto line = [&](const auto& texts) {
    for (std::size_t k = 0; k < texts.size(); ++k) out << (k == 0 ? "" : ";") << texts[k];
    // CR LF ends every line, the header included.
    out << "\r\n";
  };
  line(kColumns);
  for (const PassFigures& p : passes) line(cells(p, decimalSeparator, false));
}

void writePassesJsonLines(std::ostream& out, std::span<const PassFigures> passes) {
  for (const PassFigures& p : passes) {
    // In JSON mode every cell is a number or null, so values are written without quotes.
    const auto texts = cells(p, ".", true);
    out << '{';
    for (std::size_t k = 0; k < texts.size(); ++k) {
      out << (k == 0 ? "\"" : ",\"") << fieldKey(kColumns[k]) << "\":" << texts[k];
    }
    out << "}\n";
  }
}

std::vector<std::size_t> longestPasses(std::span<const PassFigures> passes, std::size_t most) {
  std::vector<std::size_t> chosen(passes.size());
  for (std::size_t k = 0; k < chosen.size(); ++k) chosen[k] = k;
  // A pass without times counts as -1 seconds, so it ranks below any pass of zero or more seconds.
  const auto longer = [&](std::size_t a, std::size_t b) {
    return passes[a].seconds().value_or(-1) > passes[b].seconds().value_or(-1);
  };
  // When all passes fit, they are returned in pass order unsorted.
  if (chosen.size() > most) {
    // Stable, so equal durations keep the earlier pass first: durations 5, 9, 5, 3 with most 2
    // give 1, 0, 2, 3, cut to 1, 0, and then sorted to 0, 1.
    std::stable_sort(chosen.begin(), chosen.end(), longer);
    chosen.resize(most);
    std::sort(chosen.begin(), chosen.end());
  }
  return chosen;
}

Excursions excursionsOf(const RecordColumns& table, int first, int last, const FieldLimits& limits,
                        std::size_t most) {
  std::vector<int> checked;  // the fields with a range: the others cannot be outside one
  for (int f = 0; f < kFieldCount; ++f) {
    const FieldLimit& limit = limits[static_cast<std::size_t>(f)];
    // A field with neither a warning nor an alarm range is never checked.
    if (limit.warning || limit.alarm) checked.push_back(f);
  }
  Excursions found;
  std::vector<Excursion> warnings;  // listed after every alarm listed
  // Records count from 1; the range is clamped to the table, so first 0 and last 500 over 300
  // records read 1 to 300.
  for (int r = std::max(first, 1); r <= std::min(last, table.size()); ++r) {
    for (const int f : checked) {
      const double value = table.value(r, f);
      const LimitLevel level = levelOf(limits[static_cast<std::size_t>(f)], value);
      if (level == LimitLevel::Normal) continue;
      const bool alarm = level == LimitLevel::Alarm;
      // Every excursion is counted, even one not listed; any level other than Normal and Alarm
      // counts as a warning.
      ++(alarm ? found.alarms : found.warnings);
      std::vector<Excursion>& list = alarm ? found.listed : warnings;
      // Alarms go straight into the result; warnings wait, so all alarms listed come before any
      // warning.
      if (list.size() < most) list.push_back({r, f, value, level});
    }
  }
  // Warnings fill only the room that alarms left: with most 10 and 7 alarms listed, at most 3
  // warnings follow; listed never exceeds most, so this cannot wrap.
  warnings.resize(std::min(warnings.size(), most - found.listed.size()));
  found.listed.insert(found.listed.end(), warnings.begin(), warnings.end());
  return found;
}

}  // namespace velmora4
