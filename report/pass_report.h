// SPDX-License-Identifier: GPL-3.0-or-later
// The pass table as a file: CSV for people and spreadsheets, JSON lines for scripts.
#pragma once

#include <ostream>
#include <span>
#include <string_view>

#include "decoder/pass_table.h"

namespace velmora4 {

// A header, then a line per pass, fields apart by ';', lines ended by CR LF as the record CSV.
// Times as the stamps read ("04.02.2016 12:05:49.973 UTC"), seconds with three decimals and the
// run's decimal separator; a figure that does not exist (a pass without times) is left empty.
void writePassesCsv(std::ostream& out, std::span<const PassFigures> passes, std::string_view decimalSeparator);

// One JSON object per pass, keyed as the CSV header in snake case; times as UTC milliseconds,
// a figure that does not exist as null.
void writePassesJsonLines(std::ostream& out, std::span<const PassFigures> passes);

}  // namespace velmora4
