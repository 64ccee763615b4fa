// SPDX-License-Identifier: GPL-3.0-or-later
// The charted field's limits on the chart: thin dashed lines at the finite ends of its warning
// and alarm ranges, and the reduced columns whose values leave a range drawn once more over the
// field's own bars (or as points on its line) in that range's colour.
#pragma once

#include <array>
#include <span>

#include "decoder/field_limits.h"
#include "ui/chart/chart_reduction.h"
#include "ui/chart/chart_scale.h"

class QAreaSeries;
class QChart;
class QLineSeries;
class QObject;
class QScatterSeries;
class QValueAxis;

namespace velmora4 {

// The worse level of a column's extremes; Normal for a column without a number.
[[nodiscard]] LimitLevel columnLevel(const ChartColumn& column, const FieldLimit& limit);

// The y range widened to the finite range ends that lie near the data: within the data's span
// extended by half of it on each side. One far away would squash the data into a thin band.
[[nodiscard]] ValueRange rangeWithNearLimits(ValueRange data, const FieldLimit& limit);

class ChartLimits {
 public:
  // Adds its series to the chart, over those already there; `outlines` owns the bar outlines.
  ChartLimits(QChart* chart, QValueAxis* xAxis, QValueAxis* yAxis, QObject* outlines);
  ChartLimits(const ChartLimits&) = delete;
  ChartLimits& operator=(const ChartLimits&) = delete;

  void setLimit(const FieldLimit& limit) { limit_ = limit; }
  [[nodiscard]] const FieldLimit& limit() const { return limit_; }
  // Draws over the x span `view` shows (rows, or seconds on a time axis), once the axes have
  // their ranges; the columns carry their own x places.
  void draw(std::span<const ChartColumn> columns, bool bars, RowSpan view);
  // Empties every series, so that a change of the axes has nothing to recompute.
  void clear();

 private:
  // One level's marks: bars as an area between two outlines, or points on the line.
  struct Marks {
    QLineSeries* upper;
    QLineSeries* lower;
    QAreaSeries* bars;
    QScatterSeries* points;
  };

  void drawLines(RowSpan view);
  void drawMarks(std::span<const ChartColumn> columns, bool bars);

  FieldLimit limit_;
  QValueAxis* yAxis_;
  std::array<QLineSeries*, 4> lines_{};  // warning low and high, alarm low and high
  std::array<Marks, 2> marks_{};         // warning, alarm
};

}  // namespace velmora4
