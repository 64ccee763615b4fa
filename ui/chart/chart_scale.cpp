// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chart/chart_scale.h"

#include "ui/chart/chart_series.h"

#include <algorithm>
#include <cmath>

namespace velmora4 {

// max keeps an empty chart at 0.5..1.5, one row's room.
RowSpan allRows(int rows) { return {0.5, std::max(rows, 1) + 0.5}; }

RowSpan panned(RowSpan view, double byRows, int rows) { return panned(view, byRows, allRows(rows)); }

RowSpan zoomed(RowSpan view, double factor, double anchorRow, int rows) {
  return zoomed(view, factor, anchorRow, allRows(rows), 4.0);
}

RowSpan panned(RowSpan view, double by, RowSpan all) {
  // A view wider than all is cut to all's width, and from is clamped so the view ends inside all:
  // view 8..18 moved by 5 in 0.5..20.5 gives 10.5..20.5.
  const double span = std::min(view.to - view.from, all.to - all.from);
  const double from = std::clamp(view.from + by, all.from, all.to - span);
  return {from, from + span};
}

RowSpan zoomed(RowSpan view, double factor, double anchor, RowSpan all, double minSpan) {
  const double span = view.to - view.from;
  const double fullSpan = all.to - all.from;
  const double newSpan = std::clamp(span * factor, std::min(minSpan, fullSpan), fullSpan);
  const double at = std::clamp(anchor, view.from, view.to);
  // The anchor keeps its share of the span: view 0.5..10.5 halved around 3 has share 0.25 and
  // becomes 1.75..6.75, which panning by 0 then keeps inside all; a view of no width zooms about
  // its centre.
  const double share = span > 0 ? (at - view.from) / span : 0.5;
  const double from = at - share * newSpan;
  return panned({from, from + newSpan}, 0, all);
}

RowRange rowsInView(RowSpan view, int rows) {
  // Zooming and panning leave edges a rounding error off a row's centre; that row still counts.
  constexpr double kTolerance = 1e-9;
  // View 2.5..5.5 over 10 rows gives rows 3..5; with 0 rows last is 0, below first, so the range
  // is empty.
  return {std::max(1, static_cast<int>(std::ceil(view.from - kTolerance))),
          std::min(rows, static_cast<int>(std::floor(view.to + kTolerance)))};
}

QList<QPointF> clippedToSpan(const QList<QPointF>& points, double from, double to) {
  const auto cut = [](QPointF a, QPointF b, double x) {
    return QPointF(x, a.y() + (x - a.x()) / (b.x() - a.x()) * (b.y() - a.y()));
  };
  QList<QPointF> inside;
  inside.reserve(points.size() + 2);
  for (qsizetype i = 0; i < points.size(); ++i) {
    const QPointF p = points[i];
    if (i > 0) {
      const QPointF before = points[i - 1];
      // A crossing is added only when two points lie strictly on either side of an edge, so cut
      // never divides by zero and a point on the edge is added once, below; (0,0) and (10,10) cut
      // to 2..5 give (2,2) and (5,5).
      if (before.x() < from && p.x() > from) inside.append(cut(before, p, from));
      if (before.x() < to && p.x() > to) inside.append(cut(before, p, to));
    }
    if (p.x() >= from && p.x() <= to) inside.append(p);
  }
  return inside;
}

void appendBar(QList<QPointF>& upper, QList<QPointF>& lower, const ChartColumn& column, double top, double bottom) {
  if (column.breakBefore && !upper.isEmpty()) {
    const double end = upper.last().x();
    // Both outlines step down to zero at the last bar's right end and run along zero to this
    // column's left, so the area between them has no height over the gap.
    for (QList<QPointF>* outline : {&upper, &lower}) outline->append({{end, 0.0}, {column.left, 0.0}});
  }
  upper.append({{column.left, top}, {column.right, top}});
  lower.append({{column.left, bottom}, {column.right, bottom}});
}

ValueRange valueRange(std::span<const double> values, bool bars) {
  return valueRange(ChartSeries(values).extremes(1, static_cast<int>(values.size())), bars);
}

ValueRange valueRange(const RowExtremes& values, bool bars) {
  const bool any = values.finite;
  double lo = any ? values.min : 0;
  double hi = any ? values.max : 0;
  if (bars) {
    lo = std::min(lo, 0.0);
    hi = std::max(hi, 0.0);
  }
  if (!any || lo == hi) {
    // A lone 5 gets 4.5..5.5, a lone 0 gets -1..1, and no number gets 0..1.
    const double pad = any && lo != 0 ? std::fabs(lo) * 0.1 : 1.0;
    lo -= any ? pad : 0;
    hi += pad;
  }
  return {lo, hi};
}

namespace {

// The least of 1, 2 and 5 times a power of ten that is at least x (x > 0).
double readableStepFrom(double x) {
  const double power = std::pow(10.0, std::floor(std::log10(x)));
  for (const double m : {1.0, 2.0, 5.0}) {
    // 3.2 gives 5 and 0.07 gives 0.1; the 1e-9 keeps an exact 2 from rising to 5 through a
    // rounding error.
    if (x <= m * power * (1 + 1e-9)) return m * power;
  }
  return 10 * power;
}

}  // namespace

AxisTicks readableTicks(ValueRange range, int mostTicks) {
  mostTicks = std::max(mostTicks, 2);
  const double span = range.hi - range.lo;
  // A range of no width, a reversed one, or one with an infinite or NaN span comes back as it is.
  if (!(span > 0) || !std::isfinite(span)) return {range.lo, range.hi, 2};
  if (mostTicks == 2 && range.lo < 0 && range.hi > 0) {
    const AxisTicks three = readableTicks(range, 3);
    return {three.lo, three.hi, 2};
  }
  // A rounding error must not add a step at either end.
  constexpr double kSlack = 1e-9;
  // Range 0.9..2.1 with at most 3 labels: step 1 needs 0..3, four labels, so the step grows to 2
  // and gives 0..4 in 3.
  double step = readableStepFrom(span / (mostTicks - 1));
  for (;;) {
    const double first = std::floor(range.lo / step + kSlack);
    const double last = std::ceil(range.hi / step - kSlack);
    const int count = static_cast<int>(last - first) + 1;
    if (count <= mostTicks) return {first * step, last * step, count};
    step = readableStepFrom(step * 1.5);  // the next of 1, 2, 5
  }
}

std::vector<LabelPlace> placeLabels(std::span<const double> centres, std::span<const double> widths, double areaLeft,
                                    double areaRight, double gap) {
  std::vector<LabelPlace> places;
  // The first label always shows; a hidden one leaves rightEdge alone, so the next is tested
  // against the last one shown.
  double rightEdge = -1e300;
  for (std::size_t k = 0; k < centres.size() && k < widths.size(); ++k) {
    const double w = widths[k];
    // The max keeps clamp's upper bound from falling below its lower one when a label is wider
    // than twice the plot.
    const double left = std::clamp(centres[k] - w / 2, areaLeft - w / 2, std::max(areaRight - w, areaLeft - w / 2));
    const bool visible = left > rightEdge;
    if (visible) rightEdge = left + w + gap;
    places.push_back({left, visible});
  }
  return places;
}

}  // namespace velmora4
