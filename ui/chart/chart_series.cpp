// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chart/chart_series.h"

#include <algorithm>

#include "ui/chart/chart_reduction.h"

namespace velmora4 {

RowExtremes ChartSeries::extremes(int first, int last) const {
  // Rows are clamped to 1..rows_; a table then answers itself, else the values are scanned, so
  // first > last gives a column with finite false.
  first = std::max(first, 1);
  last = std::min(last, rows_);
  if (table_) return table_->extremes(field_, first, last);
  ColumnBuilder column(first);
  for (int r = first; r <= last; ++r) column.add(r, values_[static_cast<std::size_t>(r - 1)]);
  const ChartColumn c = column.done();
  return {c.min, c.max, c.minFirst, c.finite};
}

}  // namespace velmora4
