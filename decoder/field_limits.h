// SPDX-License-Identifier: GPL-3.0-or-later
// Warning and alarm ranges of the fields, read from a small text file of their own:
//
//   # batteries
//   [Batt #1 Voltage]
//   warning = 7.2 .. 8.3
//   alarm   = 7.0 .. 8.4
//   [TorqCoil Temp X]
//   alarm   = .. 60          (either end may be left open)
//
// A section names a field by its caption without the trailing blanks (letters in any case).
// Numbers use a decimal point whatever the locale. A value outside a range, or one that is not
// a number at all, is out of it.
#pragma once

#include <array>
#include <cstddef>
#include <iosfwd>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decoder/record_table.h"

namespace velmora4 {

struct LimitRange {
  double low = -std::numeric_limits<double>::infinity();
  double high = std::numeric_limits<double>::infinity();
  [[nodiscard]] bool contains(double value) const { return value >= low && value <= high; }
  friend bool operator==(const LimitRange&, const LimitRange&) = default;
};

struct FieldLimit {
  std::optional<LimitRange> warning;
  std::optional<LimitRange> alarm;
};

enum class LimitLevel { Normal, Warning, Alarm };

// Alarm when the value is outside the alarm range, else Warning when outside the warning range.
[[nodiscard]] LimitLevel levelOf(const FieldLimit& limit, double value);

class FieldLimits {
 public:
  [[nodiscard]] LimitLevel level(std::size_t field, double value) const;
  [[nodiscard]] const FieldLimit& operator[](std::size_t field) const { return fields_[field]; }
  [[nodiscard]] FieldLimit& operator[](std::size_t field) { return fields_[field]; }
  // True when no field has a range.
  [[nodiscard]] bool empty() const;

 private:
  std::array<FieldLimit, kFieldCount> fields_{};
};

struct LimitsMessage {
  int line;          // 1-based
  std::string text;  // what is wrong with that line
};

struct ParsedLimits {
  FieldLimits limits;
  // One per bad line, which is otherwise ignored, and one per section given again for a field
  // (its ranges replace those given before). What is quoted from a line is escaped and cut.
  std::vector<LimitsMessage> messages;
};

// Lines end at LF, CR LF or CR; blank lines and lines starting with '#' or ';' are skipped, and
// a section or a range may be followed by such a comment. A UTF-8 byte order mark is skipped;
// text in UTF-16 (a byte order mark or NUL bytes) is told as one message and gives no ranges.
[[nodiscard]] ParsedLimits parseLimits(std::string_view text);

// Reads and parses a limits file (at most 64 KiB); each bad line is told as "FILE:LINE: text".
// No value when the file cannot be read; `error` then says why. Limits that are empty (no valid
// range in the whole file) are the caller's to refuse, with noLimitsText().
[[nodiscard]] std::optional<FieldLimits> readLimitsFile(const std::string& path, std::ostream& messages,
                                                        std::string& error);

// "FILE gives no valid warning or alarm range": checking values against nothing is surely not what
// whoever named the file meant, so the programs refuse it rather than check nothing in silence.
[[nodiscard]] std::string noLimitsText(const std::string& path);

// How many of records first..last (1-based, inclusive) have a field in alarm.
[[nodiscard]] int recordsWithAlarms(const FieldLimits& limits, const DecodingState& state, int first, int last);

// The values of a field whose level is below `level` (Warning: Normal; Alarm: Normal or
// Warning): the ranges that apply, taken together. None when no range applies: every value is.
[[nodiscard]] std::optional<LimitRange> rangeBelow(const FieldLimit& limit, LimitLevel level);

// The record nearest to `from`, after it (`forward`) or before it, within 1..last, that has a
// field of `fields` at `level` or worse; 0 when none has. It reads the table's summaries and only
// the records near a find, so a key that asks it is as quick at ten million records as at ten.
[[nodiscard]] int nearestRecordAtLevel(const FieldLimits& limits, const RecordColumns& table,
                                       std::span<const int> fields, LimitLevel level, int from, bool forward, int last);

// "7.0 .. 8.4" for a message or a report; an open end is left empty: ".. 60".
[[nodiscard]] std::string rangeText(const LimitRange& range, std::string_view decimalSeparator = ".");

// "Batt #1 Voltage 6.95 V is outside the alarm range 7 .. 8.4" for field `field` whose value has
// `level` (not Normal) under `limit`. A field shown as "n/a" is told with its number.
[[nodiscard]] std::string outOfRangeText(std::size_t field, double value, const FieldLimit& limit, LimitLevel level,
                                         std::string_view decimalSeparator);

}  // namespace velmora4
