// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chart/chart_reduction.h"

#include <algorithm>
#include <cmath>

#include "ui/chart/chart_series.h"

namespace velmora4 {

// Until add runs, lastRow sits one before firstRow, so the column covers no rows.
ColumnBuilder::ColumnBuilder(int firstRow) {
  column_.firstRow = firstRow;
  column_.lastRow = firstRow - 1;
}

ChartColumn ColumnBuilder::done() {
  // With no finite value both positions stay -1, so minFirst is true; it is also true when one row
  // holds both extremes.
  column_.minFirst = minAt_ <= maxAt_;
  return column_;
}

ChartColumn columnOf(int firstRow, int lastRow, const RowExtremes& extremes) {
  ChartColumn c;
  c.firstRow = firstRow;
  c.lastRow = lastRow;
  c.finite = extremes.finite;
  if (c.finite) {
    c.min = extremes.min;
    c.max = extremes.max;
    c.minFirst = extremes.minFirst;
  }
  return c;
}

std::vector<ChartColumn> reduceToColumns(const ChartSeries& series, int first, int last, int pixelColumns) {
  const long long n = last >= first ? static_cast<long long>(last) - first + 1 : 0;
  // A pixelColumns below 1 keeps one column per row, as does a range that already fits.
  const long long columns = n <= pixelColumns || pixelColumns < 1 ? n : pixelColumns;
  std::vector<ChartColumn> out;
  out.reserve(static_cast<std::size_t>(columns));
  for (long long c = 0; c < columns; ++c) {
    // Rows 1..10 into 4 columns: c * n / columns gives rows 1..2, 3..5, 6..7 and 8..10, adjacent
    // and none empty; long long keeps c * n from overflowing int.
    const auto from = static_cast<int>(first + c * n / columns);
    const auto to = static_cast<int>(first + (c + 1) * n / columns - 1);
    out.push_back(columnOf(from, to, series.extremes(from, to)));
  }
  return out;
}

std::vector<ChartColumn> reduceToColumns(std::span<const double> values, int pixelColumns) {
  return reduceToColumns(ChartSeries(values), 1, static_cast<int>(values.size()), pixelColumns);
}

void placeOnRowAxis(std::span<ChartColumn> columns) {
  for (ChartColumn& c : columns) {
    c.left = c.firstRow - 0.5;
    c.right = c.lastRow + 0.5;
    c.x = (c.firstRow + c.lastRow) / 2.0;
  }
}

std::vector<int> labelRows(int rowCount, int maxLabels) {
  std::vector<int> rows;
  if (rowCount <= 0 || maxLabels <= 0) return rows;
  const int count = std::min(rowCount, maxLabels);
  // One label goes on row 1, and returning here keeps count - 1 from dividing by zero.
  if (count == 1) return {1};
  for (int k = 0; k < count; ++k) {
    // 10 rows and 4 labels: k * 9 / 3 gives 0, 3, 6 and 9, so rows 1, 4, 7 and 10.
    rows.push_back(1 + static_cast<int>(std::lround(static_cast<double>(k) * (rowCount - 1) / (count - 1))));
  }
  return rows;
}

}  // namespace velmora4
