// SPDX-License-Identifier: GPL-3.0-or-later
// The chart of chosen fields over a run's records, filled the one way the window and the
// command line's pictures share: the same series, names, units, limits and value texts, so that
// one view draws the same pixels in both.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "decoder/field_limits.h"
#include "decoder/record_table.h"
#include "ui/chart/time_axis.h"

namespace velmora4 {

class FieldChart;

struct ChartFill {
  std::vector<int> fields;  // at most FieldChart::kMostFields are drawn
  int rows = 0;             // records 1..rows of the table
  bool bars = true;         // the "B" box: bars, or a line
  std::string decimalSeparator;
};

// Hands the fields to the chart and draws it; on the time axis with `times` (null: the chart
// keeps its rows as the x axis).
void fillFieldChart(FieldChart& chart, const RecordColumns& table, const ChartFill& fill, const FieldLimits& limits,
                    std::shared_ptr<const TimeAxis> times);

// The places in time of records 1..rows, from their stamps.
[[nodiscard]] std::shared_ptr<const TimeAxis> timeAxisOf(const RecordColumns& table, int rows);

}  // namespace velmora4
