#include "ui/chart/chart_reduction.h"

#include <algorithm>
#include <cmath>

namespace velmora4 {

ColumnBuilder::ColumnBuilder(int firstRow) {
  column_.firstRow = firstRow;
  column_.lastRow = firstRow - 1;
}

ChartColumn ColumnBuilder::done() {
  column_.minFirst = minAt_ <= maxAt_;
  return column_;
}

std::vector<ChartColumn> reduceToColumns(std::span<const double> values, int pixelColumns) {
  const auto n = static_cast<long long>(values.size());
  const long long columns = n <= pixelColumns || pixelColumns < 1 ? n : pixelColumns;
  std::vector<ChartColumn> out;
  out.reserve(static_cast<std::size_t>(columns));
  for (long long c = 0; c < columns; ++c) {
    const long long from = c * n / columns;
    const long long to = (c + 1) * n / columns;  // exclusive
    ColumnBuilder col(static_cast<int>(from + 1));
    for (long long i = from; i < to; ++i) col.add(static_cast<int>(i + 1), values[static_cast<std::size_t>(i)]);
    out.push_back(col.done());
  }
  return out;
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
  if (count == 1) return {1};
  for (int k = 0; k < count; ++k) {
    rows.push_back(1 + static_cast<int>(std::lround(static_cast<double>(k) * (rowCount - 1) / (count - 1))));
  }
  return rows;
}

}  // namespace velmora4
