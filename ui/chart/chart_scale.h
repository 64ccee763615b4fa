// SPDX-License-Identifier: GPL-3.0-or-later
// The chart's arithmetic, apart from any widget: which rows a view shows as it is zoomed and
// panned, the value range of the y axis, and where the x axis labels go.
#pragma once

#include <QList>
#include <QPointF>
#include <span>
#include <vector>

#include "ui/chart/chart_reduction.h"

namespace velmora4 {

// The rows a view shows, in row units: row r is drawn from r - 0.5 to r + 0.5.
struct RowSpan {
  double from = 0.5;
  double to = 1.5;
  bool operator==(const RowSpan&) const = default;
};

// Every row of a chart of `rows` rows (an empty chart spans one row's room).
[[nodiscard]] RowSpan allRows(int rows);
// The view moved by `byRows`, kept inside the rows.
[[nodiscard]] RowSpan panned(RowSpan view, double byRows, int rows);
// The view's span times `factor`, between four rows (or all of them, when fewer) and all rows;
// the row under `anchorRow` stays where it is on screen.
[[nodiscard]] RowSpan zoomed(RowSpan view, double factor, double anchorRow, int rows);
// The same on any axis (a time axis's seconds): kept inside `all`, at least `minSpan` wide
// (or all of it, when narrower).
[[nodiscard]] RowSpan panned(RowSpan view, double by, RowSpan all);
[[nodiscard]] RowSpan zoomed(RowSpan view, double factor, double anchor, RowSpan all, double minSpan);

// Whole rows, first to last; empty when last < first.
struct RowRange {
  int first = 1;
  int last = 0;
  bool operator==(const RowRange&) const = default;
};

// The rows a view shows: those whose centre lies inside it or on its edge (at least half of
// the row is in view), within 1..rows.
[[nodiscard]] RowRange rowsInView(RowSpan view, int rows);

// The part of a polyline (points in ascending x) from x = `from` to x = `to`, cut where it
// crosses either edge: what the plot shows of it, for painters that do not clip (SVG).
[[nodiscard]] QList<QPointF> clippedToSpan(const QList<QPointF>& points, double from, double to);

// Appends a column's bar, from its left to its right at `top` and `bottom`, to an area's
// outlines; over a break before it both outlines drop to zero, so no bar spans the break.
void appendBar(QList<QPointF>& upper, QList<QPointF>& lower, const ChartColumn& column, double top, double bottom);

struct ValueRange {
  double lo = 0;
  double hi = 1;
  bool operator==(const ValueRange&) const = default;
};

// The y axis range for the values: their extremes (bars also reach zero); a single value, or
// none, gets room around it so that it is not drawn on the frame.
[[nodiscard]] ValueRange valueRange(std::span<const double> values, bool bars);
[[nodiscard]] ValueRange valueRange(const RowExtremes& values, bool bars);

// A y axis in readable steps (1, 2 or 5 times a power of ten) that holds `range` with at most
// `mostTicks` labels, two at least. Two labels cannot hold a range across zero in one step:
// it gets its rounded ends alone.
struct AxisTicks {
  double lo = 0;
  double hi = 1;
  int count = 2;
  bool operator==(const AxisTicks&) const = default;
};
[[nodiscard]] AxisTicks readableTicks(ValueRange range, int mostTicks);

// One x axis label: where its text starts, and whether it is shown.
struct LabelPlace {
  double left = 0;
  bool visible = false;
};

// Labels centred under their rows' x positions, held inside the plot's [areaLeft, areaRight]
// (the first may reach half its width to the left), in left to right order. A label that would
// overlap the one before it, with `gap` between them, is left out.
[[nodiscard]] std::vector<LabelPlace> placeLabels(std::span<const double> centres, std::span<const double> widths,
                                                  double areaLeft, double areaRight, double gap = 4);

}  // namespace velmora4
