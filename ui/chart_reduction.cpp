/*
 * Splits a series of row values into slices that fit the pixel columns, and keeps each slice's
 * minimum, its maximum and which of the two comes first, so a drawn line still shows every peak
 * and dip. It also picks evenly spread rows for the axis labels. Both functions work on counts
 * alone and share no state.
 */
#include "ui/chart_reduction.h"

#include <algorithm>
#include <cmath>

namespace velmora4 {

std::vector<ChartColumn> reduceToColumns(std::span<const double> values, int pixelColumns) {
  const auto n = static_cast<long long>(values.size());
  // With no more rows than pixels, or a pixel count below one, each row gets a column of its own.
  const long long columns = n <= pixelColumns || pixelColumns < 1 ? n : pixelColumns;
  std::vector<ChartColumn> out;
  out.reserve(static_cast<std::size_t>(columns));
  for (long long c = 0; c < columns; ++c) {
    // Integer division spreads the rows so each row lands in exactly one column: 10 rows over 4
    // columns start slices at 0, 2, 5 and 7.
    const long long from = c * n / columns;
    const long long to = (c + 1) * n / columns;  // exclusive
    ChartColumn col;
    col.firstRow = static_cast<int>(from + 1);
    col.lastRow = static_cast<int>(to);
    long long minAt = -1;
    long long maxAt = -1;
    for (long long i = from; i < to; ++i) {
      const double v = values[static_cast<std::size_t>(i)];
      if (!std::isfinite(v)) continue;
      if (!col.finite || v < col.min) {
        col.min = v;
        minAt = i;
      }
      if (!col.finite || v > col.max) {
        col.max = v;
        maxAt = i;
      }
      col.finite = true;
    }
    // A column with no finite value leaves both indexes at -1, so it counts as minimum first.
    col.minFirst = minAt <= maxAt;
    out.push_back(col);
  }
  return out;
}

std::vector<int> labelRows(int rowCount, int maxLabels) {
  std::vector<int> rows;
  if (rowCount <= 0 || maxLabels <= 0) return rows;
  const int count = std::min(rowCount, maxLabels);
  if (count == 1) return {1};
  for (int k = 0; k < count; ++k) {
    // With 10 rows and 4 labels, k*9/3 gives 0, 3, 6 and 9, so the labelled rows are 1, 4, 7 and
    // 10.
    rows.push_back(1 + static_cast<int>(std::lround(static_cast<double>(k) * (rowCount - 1) / (count - 1))));
  }
  return rows;
}

}  // namespace velmora4
