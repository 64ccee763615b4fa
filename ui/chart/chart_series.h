// SPDX-License-Identifier: GPL-3.0-or-later
// The values a chart draws: rows 1..rows() of one field of a record table, or of a plain list
// of values. The chart never copies them; what it asks of many rows at once (a column's
// extremes) the table answers from its summaries, so a click costs the same at any run length.
#pragma once

#include <span>

#include "decoder/record_table.h"

namespace velmora4 {

class ChartSeries {
 public:
  ChartSeries() = default;
  // The list must outlive the series, as the table must.
  explicit ChartSeries(std::span<const double> values) : values_(values), rows_(static_cast<int>(values.size())) {}
  ChartSeries(const RecordColumns& table, int field, int rows) : table_(&table), field_(field), rows_(rows) {}

  [[nodiscard]] int rows() const { return rows_; }
  [[nodiscard]] double value(int row) const {
    return table_ ? table_->value(row, field_) : values_[static_cast<std::size_t>(row - 1)];
  }
  // Rows first..last (within 1..rows()), as a chart column gathers them row by row.
  [[nodiscard]] RowExtremes extremes(int first, int last) const;

 private:
  std::span<const double> values_;
  const RecordColumns* table_ = nullptr;
  int field_ = 0;
  int rows_ = 0;
};

}  // namespace velmora4
