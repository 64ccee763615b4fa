// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chart/chart_limits.h"

#include <QAreaSeries>
#include <QChart>
#include <QLineSeries>
#include <QPen>
#include <QScatterSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/chart/area_fill.h"
#include "ui/chart/limit_colours.h"
#include "ui/chart/series_points.h"

namespace velmora4 {
namespace {

// The mark arrays run in parallel, index 0 for warning and index 1 for alarm, across levels, bar
// names and point names; kLineNames follows rangeEnds' order.
constexpr LimitLevel kMarkLevels[] = {LimitLevel::Warning, LimitLevel::Alarm};
constexpr const char* kLineNames[] = {"warningLow", "warningHigh", "alarmLow", "alarmHigh"};
constexpr const char* kBarNames[] = {"warningBars", "alarmBars"};
constexpr const char* kPointNames[] = {"warningPoints", "alarmPoints"};

// The range ends in the order of the lines: warning low and high, alarm low and high; an end
// that is open or absent is not finite.
std::array<double, 4> rangeEnds(const FieldLimit& limit) {
  // NaN stands for an absent range, so both of its ends fail the isfinite checks in
  // rangeWithNearLimits and drawLines.
  constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  const LimitRange none{kNone, kNone};
  const LimitRange& warning = limit.warning ? *limit.warning : none;
  const LimitRange& alarm = limit.alarm ? *limit.alarm : none;
  return {warning.low, warning.high, alarm.low, alarm.high};
}

void attach(QChart* chart, QAbstractSeries* series, QValueAxis* xAxis, QValueAxis* yAxis, const char* name) {
  series->setObjectName(QString::fromLatin1(name));
  // An area series goes through AreaFill::addFilledArea, which adds it to the chart itself; the
  // axes are attached only once the series is in the chart.
  if (auto* area = qobject_cast<QAreaSeries*>(series)) {
    AreaFill::addFilledArea(chart, area);
  } else {
    chart->addSeries(series);
  }
  series->attachAxis(xAxis);
  series->attachAxis(yAxis);
}

}  // namespace

// A column without finite values is never marked. Otherwise the higher of its two extremes' levels
// wins, with LimitLevel compared by value.
LimitLevel columnLevel(const ChartColumn& column, const FieldLimit& limit) {
  if (!column.finite) return LimitLevel::Normal;
  return std::max(levelOf(limit, column.min), levelOf(limit, column.max));
}

// A limit end within half the data's span outside it widens the range to include it. Data 10 to 20
// gives a reach of 5, so a warning high of 24 lifts hi to 24 and an alarm high of 30 is skipped; a
// zero span reaches nothing beyond the data.
ValueRange rangeWithNearLimits(ValueRange data, const FieldLimit& limit) {
  const double reach = (data.hi - data.lo) / 2;
  ValueRange range = data;
  for (const double end : rangeEnds(limit)) {
    if (!std::isfinite(end) || end < data.lo - reach || end > data.hi + reach) continue;
    range.lo = std::min(range.lo, end);
    range.hi = std::max(range.hi, end);
  }
  return range;
}

// Each level gets an area series of bars, built from two step outlines, and a scatter series of
// points; drawMarks shows one of the two at a time.
ChartLimits::ChartLimits(QChart* chart, QValueAxis* xAxis, QValueAxis* yAxis, QObject* outlines) : yAxis_(yAxis) {
  for (std::size_t m = 0; m < marks_.size(); ++m) {
    Marks& marks = marks_[m];
    marks.upper = new QLineSeries(outlines);  // the area series does not own its outlines
    marks.lower = new QLineSeries(outlines);
    marks.bars = new QAreaSeries(marks.upper, marks.lower);
    marks.bars->setBrush(limitFillColour(kMarkLevels[m]));
    marks.bars->setPen(Qt::NoPen);  // an outline would also run along the columns left empty
    attach(chart, marks.bars, xAxis, yAxis, kBarNames[m]);
    marks.points = new QScatterSeries;
    marks.points->setMarkerSize(6);
    marks.points->setColor(limitLineColour(kMarkLevels[m]));
    marks.points->setBorderColor(limitLineColour(kMarkLevels[m]));
    attach(chart, marks.points, xAxis, yAxis, kPointNames[m]);
  }
  for (std::size_t k = 0; k < lines_.size(); ++k) {  // over the marks
    lines_[k] = new QLineSeries;
    QPen pen(limitLineColour(k < 2 ? LimitLevel::Warning : LimitLevel::Alarm));
    pen.setWidth(1);
    pen.setStyle(Qt::DashLine);
    lines_[k]->setPen(pen);
    attach(chart, lines_[k], xAxis, yAxis, kLineNames[k]);
  }
}

// Lines are drawn first; they read the y axis range, which must already be set for the current
// data.
void ChartLimits::draw(std::span<const ChartColumn> columns, bool bars, RowSpan view) {
  drawLines(view);
  drawMarks(columns, bars);
}

void ChartLimits::clear() {
  for (Marks& m : marks_) {
    clearPoints(m.upper);
    clearPoints(m.lower);
    clearPoints(m.points);
  }
  for (QLineSeries* line : lines_) clearPoints(line);
}

// Each limit end becomes a horizontal line from view.from to view.to. It is shown only when finite
// and within the current y axis range; otherwise its series is emptied and hidden.
void ChartLimits::drawLines(RowSpan view) {
  const std::array<double, 4> ends = rangeEnds(limit_);
  for (std::size_t k = 0; k < lines_.size(); ++k) {
    const double y = ends[k];
    const bool shown = std::isfinite(y) && y >= yAxis_->min() && y <= yAxis_->max();
    setPoints(lines_[k], shown ? QList<QPointF>{{view.from, y}, {view.to, y}} : QList<QPointF>{});
    lines_[k]->setVisible(shown);
  }
}

void ChartLimits::drawMarks(std::span<const ChartColumn> columns, bool bars) {
  for (std::size_t m = 0; m < marks_.size(); ++m) {
    const LimitLevel level = kMarkLevels[m];
    QList<QPointF> upper;
    QList<QPointF> lower;
    QList<QPointF> points;
    bool any = false;
    for (const ChartColumn& c : columns) {
      // In bar mode every column appends a bar, unmarked ones with top and bottom 0, so the step
      // outlines keep a level stretch for each column.
      if (bars) {
        // The column's whole bar, as the field's bars draw it; the others stay empty.
        const bool marked = columnLevel(c, limit_) == level;
        any = any || marked;
        // Marked bars reach from 0 to the extremes: min 3 and max 9 give 0 to 9, while min −4 and
        // max −1 give −4 to 0.
        const double top = marked ? std::max(c.max, 0.0) : 0.0;
        const double bottom = marked ? std::min(c.min, 0.0) : 0.0;
        appendBar(upper, lower, c, top, bottom);
      } else if (c.finite) {
        // Just the extremes that are out, where the line turns.
        const double x = c.x;
        // Each extreme is judged on its own: a column with its min at warning and its max at alarm
        // gets a warning point and an alarm point.
        if (levelOf(limit_, c.min) == level) points.append({x, c.min});
        // When max equals min, adding it would put the same point in twice.
        if (c.max != c.min && levelOf(limit_, c.max) == level) points.append({x, c.max});
      }
    }
    // With no column marked, the outlines are emptied, so the area has nothing to fill.
    if (!any) {
      upper.clear();
      lower.clear();
    }
    setPoints(marks_[m].upper, upper);
    setPoints(marks_[m].lower, lower);
    setPoints(marks_[m].points, points);
    marks_[m].bars->setVisible(bars);
    marks_[m].points->setVisible(!bars);
  }
}

}  // namespace velmora4
