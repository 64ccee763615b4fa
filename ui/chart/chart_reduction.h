// SPDX-License-Identifier: GPL-3.0-or-later
// Turning up to thousands of chart rows into what a few hundred pixel columns can show,
// without losing a peak or a dip, and picking the rows whose labels the x axis shows.
#pragma once

#include <cmath>
#include <span>
#include <vector>

#include "decoder/field_summaries.h"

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
  // Where it is drawn on the x axis: its bar from left to right, a line's point at x. A break
  // before it (on a time axis) is drawn as no bar and no line.
  double left = 0;
  double right = 0;
  double x = 0;
  bool breakBefore = false;
};

// Sets left, right and x of columns made for a record axis, whose row r spans r +- 0.5.
void placeOnRowAxis(std::span<ChartColumn> columns);

// Gathers one column from its rows, given in order.
class ColumnBuilder {
 public:
  explicit ColumnBuilder(int firstRow);
  // Inline: it runs once per row drawn.
  void add(int row, double value) {
    column_.lastRow = row;
    if (!std::isfinite(value)) return;
    if (!column_.finite || value < column_.min) {
      column_.min = value;
      minAt_ = row;
    }
    if (!column_.finite || value > column_.max) {
      column_.max = value;
      maxAt_ = row;
    }
    column_.finite = true;
  }
  [[nodiscard]] const ChartColumn& column() const { return column_; }
  [[nodiscard]] ChartColumn done();

 private:
  ChartColumn column_;
  int minAt_ = -1;
  int maxAt_ = -1;
};

class ChartSeries;

// Rows first..last of the series in one column per row when they fit into `pixelColumns`,
// else in about `pixelColumns` columns.
[[nodiscard]] std::vector<ChartColumn> reduceToColumns(const ChartSeries& series, int first, int last,
                                                       int pixelColumns);
// The same over a plain list, rows numbered from 1.
[[nodiscard]] std::vector<ChartColumn> reduceToColumns(std::span<const double> values, int pixelColumns);
// A column of rows first..last with the given extremes.
[[nodiscard]] ChartColumn columnOf(int firstRow, int lastRow, const RowExtremes& extremes);

// Up to `maxLabels` rows, evenly spread from the first to the last, for the x axis labels.
[[nodiscard]] std::vector<int> labelRows(int rowCount, int maxLabels);

}  // namespace velmora4
