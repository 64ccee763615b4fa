// Turning up to thousands of chart rows into what a few hundred pixel columns can show,
// without losing a peak or a dip, and picking the rows whose labels the x axis shows.
#pragma once

#include <span>
#include <vector>

namespace velmora4 {

// One drawn column: the rows [firstRow, lastRow] (1-based) and their extremes. `finite` is
// false when none of its values is a number.
struct ChartColumn {
  int firstRow = 0;
  int lastRow = 0;
  double min = 0;
  double max = 0;
  bool minFirst = true;  // the minimum comes before the maximum within the column
  bool finite = false;
};

// One column per row when the rows fit into `pixelColumns`, else about `pixelColumns` columns.
[[nodiscard]] std::vector<ChartColumn> reduceToColumns(std::span<const double> values, int pixelColumns);

// Up to `maxLabels` rows, evenly spread from the first to the last, for the x axis labels.
[[nodiscard]] std::vector<int> labelRows(int rowCount, int maxLabels);

}  // namespace velmora4
