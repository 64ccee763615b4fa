// SPDX-License-Identifier: GPL-3.0-or-later
// Numbers for the frames the chart shows: the minimum, mean and maximum of the charted field in
// its display kind, or counts for fields that have no numbers to show. Qt-free and pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "decoder/field_catalogue.h"
#include "decoder/field_summaries.h"

namespace velmora4 {

using FieldStatistics = RowTotals;

// Of a plain list of values; a table's rows answer RecordColumns::totals().
[[nodiscard]] FieldStatistics statisticsOf(std::span<const double> values);

// E.g. "#40-72: min 7.21  mean 7.85  max 8.30"; ON/OFF fields count ON and OFF, n/a fields
// their frames. `first` and `last` name the frames; an empty range gives an empty text.
[[nodiscard]] std::string statisticsText(const FieldStatistics& s, DisplayKind kind, int first, int last,
                                         std::string_view decimalSeparator);
// The same for frames that `frames` names, e.g. "58 frames 12:06:30-12:09:10".
[[nodiscard]] std::string statisticsText(const FieldStatistics& s, DisplayKind kind, std::string_view frames,
                                         std::string_view decimalSeparator);
// What frames that are not one run of record numbers are called: their count and the UTC
// times of the earliest and the latest ("hh:mm:ss", with "dd.mm.yyyy " in front of each when
// they lie on different days).
[[nodiscard]] std::string framesInTimeText(int count, std::int64_t earliestMs, std::int64_t latestMs);

}  // namespace velmora4
