// SPDX-License-Identifier: GPL-3.0-or-later
// The limits file's reader: one pass over its lines, a message for each line it cannot use;
// and what the limits make of a value or a run.
#include "decoder/field_limits.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ostream>
#include <span>

#include "decoder/ascii_case.h"
#include "decoder/field_catalogue.h"
#include "decoder/field_names.h"
#include "decoder/text_conversions.h"
#include "io/text_file.h"
#include "decoder/value_text.h"

namespace velmora4 {
namespace {

// 64 * 1024 = 65536 bytes; past this the reader stops, and the rest is told once, not parsed.
constexpr std::size_t kLimitsFileLimit = 64 * 1024;

// Only blanks and tabs: the line ends have already been split off by parseLimits.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string captionOf(std::size_t field) { return std::string(trimmedCaption(FieldCatalogue[field].caption)); }

// "LOW .. HIGH", either end open; the message when it is not.
std::optional<LimitRange> parseRange(std::string_view text, std::string& message) {
  // The first ".." splits the ends, so "-1 .. 2" gives "-1 " and " 2".
  const std::size_t dots = text.find("..");
  if (dots == std::string_view::npos) {
    message = "a range is written LOW .. HIGH, not " + quotedForMessage(text);
    return std::nullopt;
  }
  LimitRange range;
  // An empty end keeps its infinite default, so ".. 60" leaves low at minus infinity. A leading
  // '+' is dropped because from_chars accepts only '-'; the whole part must be read, so "7.2V"
  // fails.
  const auto end = [&](std::string_view part, double& value) {
    part = trimmed(part);
    if (part.empty()) return true;  // open
    if (part.front() == '+') part.remove_prefix(1);
    const auto [p, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    // A NaN end would put every value outside the range, since contains() is false for any
    // comparison with NaN.
    if (ec != std::errc() || p != part.data() + part.size() || std::isnan(value)) {
      message = "not a number: " + quotedForMessage(part);
      return false;
    }
    return true;
  };
  if (!end(text.substr(0, dots), range.low) || !end(text.substr(dots + 2), range.high)) return std::nullopt;
  // A range with low above high could hold no value at all.
  if (range.low > range.high) {
    message = "the range's low end lies above its high end";
    return std::nullopt;
  }
  // Both ends open equals the default range, which holds every value but NaN, so it is told as a
  // mistake.
  if (range == LimitRange{}) {
    message = "a range needs at least one end";
    return std::nullopt;
  }
  return range;
}

}  // namespace

// The alarm range is checked first, so a value outside both is Alarm: with warning 7.2 .. 8.3 and
// alarm 7.0 .. 8.4, 7.1 gives Warning and 6.9 Alarm. A NaN value fails every contains() and so
// reaches the worst level whose range is set.
LimitLevel levelOf(const FieldLimit& limit, double value) {
  if (limit.alarm && !limit.alarm->contains(value)) return LimitLevel::Alarm;
  if (limit.warning && !limit.warning->contains(value)) return LimitLevel::Warning;
  return LimitLevel::Normal;
}

// `field` indexes the array unchecked, so it must be below kFieldCount.
LimitLevel FieldLimits::level(std::size_t field, double value) const { return levelOf(fields_[field], value); }

bool FieldLimits::empty() const {
  for (const FieldLimit& limit : fields_) {
    if (limit.warning || limit.alarm) return false;
  }
  return true;
}

ParsedLimits parseLimits(std::string_view text) {
  ParsedLimits parsed;
  // kFieldCount is one past the last field index, so it can mark that there is no current section.
  constexpr std::size_t kNoField = kFieldCount;
  std::size_t field = kNoField;  // the current section's
  bool sectionBad = false;  // lines under an unknown field are not told again
  int number = 0;
  std::array<int, kFieldCount> sectionLine{};  // where each field's section first came, 0: not yet
  // Text in UTF-16 or UTF-32 has NUL bytes between its characters; read as UTF-8, each line
  // would be told as bad and none used, so the file is told once, as what it is.
  if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
    parsed.messages.push_back({1, "the file is written in UTF-16 (or UTF-32); save it as UTF-8"});
    return parsed;
  }
  if (text.find('\0') != std::string_view::npos) {
    parsed.messages.push_back({1, "the file holds NUL bytes, as UTF-16 text does; save it as UTF-8"});
    return parsed;
  }
  std::size_t start = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;  // a UTF-8 byte order mark
  while (start < text.size()) {
    std::size_t stop = text.find_first_of("\r\n", start);
    if (stop == std::string_view::npos) stop = text.size();
    const std::string_view line = trimmed(text.substr(start, stop - start));
    // Blank and comment lines are counted too, so messages give the line number an editor shows.
    ++number;
    start = stop + 1;
    if (stop < text.size() && text[stop] == '\r' && start < text.size() && text[start] == '\n') ++start;

    const auto bad = [&](std::string message) { parsed.messages.push_back({number, std::move(message)}); };
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    // A comment may follow a section or a range: captions hold '#' but no ']', numbers neither.
    const auto isComment = [](std::string_view rest) { return rest.empty() || rest[0] == '#' || rest[0] == ';'; };
    // A malformed header clears the current field, so the ranges under it are dropped until the
    // next good section, and sectionBad keeps them from being told one by one.
    if (line.front() == '[') {
      const std::size_t close = line.find(']');
      if (close == std::string_view::npos || !isComment(trimmed(line.substr(close + 1)))) {
        bad("a section is written [field caption]");
        field = kNoField;
        sectionBad = true;
        continue;
      }
      // The caption between '[' and ']'; fieldByCaption trims it and folds ASCII case.
      const std::string_view name = trimmed(line.substr(1, close - 1));
      const std::optional<int> named = fieldByCaption(name);
      field = named ? static_cast<std::size_t>(*named) : kNoField;
      sectionBad = field == kNoField;
      if (sectionBad) {
        bad("no field is called " + quotedForMessage(name));
      } else if (sectionLine[field] != 0) {
        bad("[" + captionOf(field) + "] again (first on line " + std::to_string(sectionLine[field]) +
            "): a range given here replaces the one given before");
      } else {
        // Only a field's first section line is kept, for the message about a repeat.
        sectionLine[field] = number;
      }
      continue;
    }
    // Without '=' the whole line becomes the key. The key is checked before the section, so a
    // malformed line is told even under an unknown section.
    const std::size_t eq = line.find('=');
    const std::string_view key = trimmed(line.substr(0, eq));
    const bool isWarning = equalsIgnoringAsciiCase(key, "warning");
    if (eq == std::string_view::npos || (!isWarning && !equalsIgnoringAsciiCase(key, "alarm"))) {
      bad("expected 'warning = LOW .. HIGH' or 'alarm = LOW .. HIGH'");
      continue;
    }
    if (field == kNoField) {
      if (!sectionBad) bad("a range before any [field caption] section");
      continue;
    }
    std::string message;
    const std::string_view value = line.substr(eq + 1);
    // The value stops at the first '#' or ';', so "alarm = .. 60 # hot" parses ".. 60".
    const std::optional<LimitRange> range = parseRange(trimmed(value.substr(0, value.find_first_of("#;"))), message);
    if (!range) {
      bad(message);
      continue;
    }
    // A later line of the same kind in the same section replaces the range set before.
    FieldLimit& limit = parsed.limits[field];
    (isWarning ? limit.warning : limit.alarm) = *range;
  }
  return parsed;
}

std::optional<FieldLimits> readLimitsFile(const std::string& path, std::ostream& messages, std::string& error) {
  const TextFileStart file = readTextFileStart(path, kLimitsFileLimit);
  if (!file.opened) {
    error = file.error;
    return std::nullopt;
  }
  ParsedLimits parsed = parseLimits(file.text);
  // Line messages come in line order, before the note about a cut file; limits are returned even
  // with no range at all, for the caller to test with empty().
  for (const LimitsMessage& m : parsed.messages) messages << path << ':' << m.line << ": " << m.text << '\n';
  if (file.cut) messages << path << " is longer than " << kLimitsFileLimit << " bytes; the rest is ignored\n";
  return std::move(parsed.limits);
}

std::string noLimitsText(const std::string& path) { return path + " gives no valid warning or alarm range"; }

int recordsWithAlarms(const FieldLimits& limits, const DecodingState& state, int first, int last) {
  // Clamped to 1..size; a span that ends before it starts counts 0.
  first = std::max(first, 1);
  last = std::min(last, state.RecordTable.size());
  if (last < first) return 0;
  // Each watched field's next record in alarm, found through the summaries; the nearest of them
  // is counted once, whatever else it breaks, and the fields it holds look further on.
  struct Next {
    int field;
    LimitRange range;
    int record;
  };
  std::vector<Next> next;
  // Called first with first - 1 and then with the record just counted, so each search starts past
  // the records already handled.
  const auto after = [&](const Next& n, int from) {
    return state.RecordTable.nearestOutside(n.field, n.range.low, n.range.high, from, true, last);
  };
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    if (!limits[i].alarm) continue;
    Next n{static_cast<int>(i), *limits[i].alarm, 0};
    // A field with no record in alarm within the span drops out at once.
    if ((n.record = after(n, first - 1)) != 0) next.push_back(n);
  }
  int count = 0;
  while (!next.empty()) {
    // E.g. field A in alarm at records 5 and 9, field B at 5 and 7: 5 counts once, A moves to 9
    // and B to 7, then 7 and 9 count: 3 in all.
    const int record = std::min_element(next.begin(), next.end(), [](const Next& a, const Next& b) {
                         return a.record < b.record;
                       })->record;
    ++count;
    for (Next& n : next) {
      // Every field that reached this record moves on together, so a record breaking several
      // ranges counts once.
      if (n.record == record) n.record = after(n, record);
    }
    // A field with no further alarm gives 0 and leaves; the loop ends when none remain.
    std::erase_if(next, [](const Next& n) { return n.record == 0; });
  }
  return count;
}

std::optional<LimitRange> rangeBelow(const FieldLimit& limit, LimitLevel level) {
  // At Alarm only the alarm range matters; at Warning it is intersected with the warning range, so
  // alarm 7.0 .. 8.4 and warning 7.2 .. 8.3 give 7.2 .. 8.3.
  std::optional<LimitRange> range = limit.alarm;
  if (level == LimitLevel::Warning && limit.warning) {
    // With no alarm range, the unbounded range is narrowed to the warning range alone.
    if (!range) range = LimitRange{};
    range->low = std::max(range->low, limit.warning->low);
    range->high = std::min(range->high, limit.warning->high);
  }
  return range;
}

int nearestRecordAtLevel(const FieldLimits& limits, const RecordColumns& table, std::span<const int> fields,
                         LimitLevel level, int from, bool forward, int last) {
  int nearest = 0;
  for (const int field : fields) {
    const std::optional<LimitRange> range = rangeBelow(limits[static_cast<std::size_t>(field)], level);
    // A field with no applicable range has no record at this level, so it is skipped.
    if (!range) continue;
    // Forward, a field's search ends before the nearest find so far: nothing beyond it can win.
    const int found = table.nearestOutside(field, range->low, range->high, from, forward,
                                           forward && nearest != 0 ? nearest - 1 : last);
    // Forward a smaller find is nearer, backward a larger one; the first find of any field is
    // taken as it is.
    if (found != 0 && (nearest == 0 || forward == (found < nearest))) nearest = found;
  }
  return nearest;
}

std::string outOfRangeText(std::size_t field, double value, const FieldLimit& limit, LimitLevel level,
                           std::string_view decimalSeparator) {
  const FieldDescriptor& d = FieldCatalogue[field];
  std::string_view caption = d.caption;
  while (!caption.empty() && caption.back() == ' ') caption.remove_suffix(1);
  std::string text(caption);
  text += ' ';
  // A NotAvailable field skips valueText and, like any value valueText gives no text for, is shown
  // with two decimals, so its number still appears.
  const std::optional<std::string> shown =
      d.kind == DisplayKind::NotAvailable ? std::nullopt : valueText(d.kind, value, decimalSeparator);
  text += shown ? *shown : formatTwoDecimals(value, decimalSeparator);
  if (!d.unit.empty()) (text += ' ') += d.unit;
  const bool alarm = level == LimitLevel::Alarm;
  // The range told is the one matching `level`; the check below leaves it out when that range is
  // not set.
  const std::optional<LimitRange>& range = alarm ? limit.alarm : limit.warning;
  text += alarm ? " is outside the alarm range " : " is outside the warning range ";
  if (range) text += rangeText(*range, decimalSeparator);
  return text;
}

// Open ends are stored as infinities, so isfinite leaves them out: {-inf, 60} gives ".. 60" and
// {7, +inf} gives a number followed by " ..".
std::string rangeText(const LimitRange& range, std::string_view decimalSeparator) {
  std::string text;
  if (std::isfinite(range.low)) text += formatPlainNumber(range.low, decimalSeparator) + ' ';
  text += "..";
  if (std::isfinite(range.high)) text += ' ' + formatPlainNumber(range.high, decimalSeparator);
  return text;
}

}  // namespace velmora4
