// SPDX-License-Identifier: GPL-3.0-or-later
// The inside of a bar area, drawn in the area series' place. Qt's raster fill of one polygon
// costs, per scanline, the square of the edges crossing it, and bars reduced to pixel columns
// cross a scanline at every column: a large picture took minutes. On pixels the bars are
// filled as rectangles, linear in the area; drawings (SVG, PDF) still get one polygon.
#pragma once

#include <QBrush>
#include <QGraphicsItem>

class QAreaSeries;
class QChart;

namespace velmora4 {

class AreaFill final : public QGraphicsItem {
 public:
  // Adds `area` to `chart` and the fill just under the area's own item, so that it is drawn
  // where the area's fill was. The area keeps its outline; its brush becomes the fill's.
  static AreaFill* addFilledArea(QChart* chart, QAreaSeries* area);

  void setBrush(const QBrush& brush);
  [[nodiscard]] QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

 private:
  AreaFill(QChart* chart, QAreaSeries* area);

  QChart* chart_;
  QAreaSeries* area_;
  QBrush brush_;
  QRectF bounds_;
};

}  // namespace velmora4
