// Numbers for the frames the chart shows: the minimum, mean and maximum of the charted field in
// its display kind, or counts for fields that have no numbers to show. Qt-free and pure.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "decoder/field_catalogue.h"

namespace velmora4 {

struct FieldStatistics {
  std::size_t frames = 0;
  std::size_t numbers = 0;  // finite values, which min, mean and max are taken over
  double min = 0;
  double max = 0;
  double mean = 0;
  std::size_t on = 0;   // values of 1
  std::size_t off = 0;  // values of 0
};

[[nodiscard]] FieldStatistics statisticsOf(std::span<const double> values);

// E.g. "#40-72: min 7.21  mean 7.85  max 8.30"; ON/OFF fields count ON and OFF, n/a fields
// their frames. `first` and `last` name the frames; an empty range gives an empty text.
[[nodiscard]] std::string statisticsText(const FieldStatistics& s, DisplayKind kind, int first, int last,
                                         std::string_view decimalSeparator);

}  // namespace velmora4
