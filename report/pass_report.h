// SPDX-License-Identifier: GPL-3.0-or-later
// The pass table as a file: CSV for people and spreadsheets, JSON lines for scripts; and the
// values of a pass outside their limits, as its page of the pass report lists them.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string_view>
#include <vector>

#include "decoder/field_limits.h"
#include "decoder/pass_table.h"
#include "decoder/record_table.h"

namespace velmora4 {

// A header, then a line per pass, fields apart by ';', lines ended by CR LF as the record CSV.
// Times as the stamps read ("04.02.2016 12:05:49.973 UTC"), seconds with three decimals and the
// run's decimal separator; a figure that does not exist (a pass without times) is left empty.
void writePassesCsv(std::ostream& out, std::span<const PassFigures> passes, std::string_view decimalSeparator);

// One JSON object per pass, keyed as the CSV header in snake case; times as UTC milliseconds,
// a figure that does not exist as null.
void writePassesJsonLines(std::ostream& out, std::span<const PassFigures> passes);

// The passes a report gives a page each: the `most` longest (in seconds; a pass without times
// counts as none long, and of equal ones the earlier goes first), as indices in pass order.
[[nodiscard]] std::vector<std::size_t> longestPasses(std::span<const PassFigures> passes, std::size_t most);

// A value outside its field's limits.
struct Excursion {
  int record = 0;
  int field = 0;
  double value = 0;
  LimitLevel level = LimitLevel::Normal;
};

struct Excursions {
  std::vector<Excursion> listed;  // alarms first, then warnings; each in record, then field order
  std::uint64_t alarms = 0;       // all of them, listed or not
  std::uint64_t warnings = 0;
  [[nodiscard]] std::uint64_t total() const { return alarms + warnings; }
};

// The values of records first..last outside their limits, each counted as the command line's
// --limits tells it, and the first `most` of them listed, alarms before warnings.
[[nodiscard]] Excursions excursionsOf(const RecordColumns& table, int first, int last, const FieldLimits& limits,
                                      std::size_t most);

}  // namespace velmora4
