// SPDX-License-Identifier: GPL-3.0-or-later
// The outlines are the step lines appendBar() builds: level between columns, upright at their
// edges, so that between two points of the upper outline the bar's top and bottom are levels.
#include "ui/chart/area_fill.h"

#include <QAreaSeries>
#include <QChart>
#include <QLineSeries>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace velmora4 {

AreaFill::AreaFill(QChart* chart, QAreaSeries* area) : QGraphicsItem(chart), chart_(chart), area_(area) {
  const auto changed = [this] { update(); };
  for (QXYSeries* outline : {static_cast<QXYSeries*>(area->upperSeries()), static_cast<QXYSeries*>(area->lowerSeries())}) {
    QObject::connect(outline, &QXYSeries::pointsReplaced, chart, changed);
    QObject::connect(outline, &QXYSeries::pointsRemoved, chart, changed);
    QObject::connect(outline, &QXYSeries::pointAdded, chart, changed);
  }
  QObject::connect(area, &QAbstractSeries::visibleChanged, chart, [this] { setVisible(area_->isVisible()); });
  QObject::connect(chart, &QChart::plotAreaChanged, chart, [this](const QRectF& plot) {
    prepareGeometryChange();
    bounds_ = plot;
  });
  bounds_ = chart->plotArea();
}

AreaFill* AreaFill::addFilledArea(QChart* chart, QAreaSeries* area) {
  const QList<QGraphicsItem*> before = chart->childItems();
  chart->addSeries(area);
  auto* fill = new AreaFill(chart, area);
  fill->setBrush(area->brush());
  area->setBrush(Qt::NoBrush);
  for (QGraphicsItem* item : chart->childItems()) {
    if (item == fill || before.contains(item)) continue;
    fill->setZValue(item->zValue());  // the area's own item: among the series, in their order
    fill->stackBefore(item);
    break;
  }
  fill->setVisible(area->isVisible());
  return fill;
}

void AreaFill::setBrush(const QBrush& brush) {
  brush_ = brush;
  update();
}

QRectF AreaFill::boundingRect() const { return bounds_; }

void AreaFill::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  const QList<QPointF> upper = area_->upperSeries()->points();
  const QList<QPointF> lower = area_->lowerSeries() ? area_->lowerSeries()->points() : QList<QPointF>();
  if (upper.size() < 2 || lower.isEmpty() || brush_.style() == Qt::NoBrush) return;
  const auto at = [this](QPointF value) { return chart_->mapToPosition(value, area_); };
  painter->save();
  painter->setClipRect(chart_->plotArea());
  const QPaintEngine::Type engine = painter->paintEngine() ? painter->paintEngine()->type() : QPaintEngine::Raster;
  if (engine == QPaintEngine::SVG || engine == QPaintEngine::Pdf || engine == QPaintEngine::Picture) {
    // A drawing, which may be scaled, keeps one shape: the upper outline, then the lower one back.
    QPainterPath path(at(upper.front()));
    for (qsizetype i = 1; i < upper.size(); ++i) path.lineTo(at(upper[i]));
    for (qsizetype i = lower.size() - 1; i >= 0; --i) path.lineTo(at(lower[i]));
    path.closeSubpath();
    painter->fillPath(path, brush_);
  } else {
    // A rectangle per level stretch of the upper outline, down (or up) to the lower one there.
    qsizetype j = 0;
    for (qsizetype i = 0; i + 1 < upper.size(); ++i) {
      const QPointF a = upper[i];
      const QPointF b = upper[i + 1];
      if (!(b.x() > a.x())) continue;
      const double middle = (a.x() + b.x()) / 2;
      while (j + 1 < lower.size() && lower[j + 1].x() <= middle) ++j;
      if (lower[j].x() > middle) continue;
      const double base = lower[j].y();
      painter->fillRect(QRectF(at({a.x(), std::max(a.y(), base)}), at({b.x(), std::min(a.y(), base)})).normalized(),
                        brush_);
    }
  }
  painter->restore();
}

}  // namespace velmora4
