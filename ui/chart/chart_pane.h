// SPDX-License-Identifier: GPL-3.0-or-later
// One plot of the chart: a y axis, and the series of the fields that share its unit, over the
// x span that all panes share. Each field is drawn from its reduced columns, as bars (alone in
// its pane) or as a line, with its limit lines and marks; the pane keeps the cursor line and
// the legend of its fields.
#pragma once

#include <QColor>
#include <QList>
#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <memory>
#include <vector>

#include "ui/chart/chart_limits.h"
#include "ui/chart/chart_reduction.h"

class QAreaSeries;
class QChart;
class QGraphicsLineItem;
class QGraphicsSimpleTextItem;
class QLineSeries;
class QObject;
class QValueAxis;

namespace velmora4 {

class AreaFill;

class ChartPane {
 public:
  // Draws into `chart` (which the caller's scene owns); `owner` owns the bar outlines.
  ChartPane(QChart* chart, QObject* owner);
  ChartPane(const ChartPane&) = delete;
  ChartPane& operator=(const ChartPane&) = delete;
  ~ChartPane();

  [[nodiscard]] QChart* chart() const { return chart_; }
  [[nodiscard]] QValueAxis* xAxis() const { return xAxis_; }
  [[nodiscard]] QValueAxis* yAxis() const { return yAxis_; }

  // The pane's fields, by their colours and legend texts (no legend for a chart of one field).
  void setFields(const std::vector<QColor>& colours, const QStringList& legend);
  [[nodiscard]] int fieldCount() const { return active_; }
  // The values' range, before the axis rounds it to its ticks: kept, so that a new tick count
  // starts from the data again rather than from the last rounding.
  void setValueRange(double lo, double hi);
  // Sets the y axis to the value range in readable steps: as Qt Charts rounds it for `ticks`
  // labels (which may give one or two more), or with at most `mostTicks` labels.
  void fitYAxis(int ticks);
  void fitYAxisWithin(int mostTicks);
  // Alone, the pane has the chart's own frame; stacked, panes sit edge to edge without x axis
  // lines, the bottom one keeps `below` pixels under its plot for the shared x labels, and
  // `left` more pixels left of the y axis bring its plot in line with the others'.
  void setStacked(bool stacked, int below, int left = 0);
  void setLimit(int k, const FieldLimit& limit);
  [[nodiscard]] const FieldLimit& limit(int k) const;

  // Field k's columns over the x span `view`: bars, or a line broken before each break.
  void draw(int k, const std::vector<ChartColumn>& columns, bool bars, qreal penWidth, RowSpan view);
  // Empties every series, so that a change of the axes has nothing to recompute.
  void clear();
  void placeCursor(bool shown, double x);
  [[nodiscard]] bool cursorShown() const;
  [[nodiscard]] double cursorX() const;
  void placeLegend();
  [[nodiscard]] QStringList legendTexts() const;
  // Where the legend's entries lie, in the scene.
  [[nodiscard]] QRectF legendBounds() const;
  // Field k's line (its first piece), for those who read the drawn points.
  [[nodiscard]] QLineSeries* line(int k) const;

 private:
  // One field's series.
  struct Drawing {
    QLineSeries* line = nullptr;
    QLineSeries* upper = nullptr;
    QLineSeries* lower = nullptr;
    QAreaSeries* bars = nullptr;
    AreaFill* fill = nullptr;  // the bars' inside
    std::vector<QLineSeries*> pieces;  // after `line`, one per break in view
    std::unique_ptr<ChartLimits> limits;
    QColor colour;
  };
  void drawLine(Drawing& d, const std::vector<ChartColumn>& columns, RowSpan view);
  [[nodiscard]] QLineSeries* addLineSeries();

  QChart* chart_;
  QObject* owner_;
  QValueAxis* xAxis_;
  QValueAxis* yAxis_;
  std::vector<std::unique_ptr<Drawing>> fields_;  // the first active_ are charted
  int active_ = 0;
  double valueLo_ = 0;
  double valueHi_ = 1;
  QMarginsF ownContentsMargins_;
  QGraphicsLineItem* cursor_;
  std::vector<QGraphicsSimpleTextItem*> legend_;
};

}  // namespace velmora4
