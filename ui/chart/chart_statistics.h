// Numbers for the frames the chart shows: the minimum, mean and maximum of the charted field in
// its display kind, or counts for fields that have no numbers to show. Qt-free and pure.
#pragma once

#include <cstddef>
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

}  // namespace velmora4
