// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/window/program_icon.h"

#include <QPainter>

namespace velmora4 {

// Paints back to front on a dark blue ground: five white star points, then the two wings and their
// struts, then the gold body and the antenna below it.
QImage programIconImage() {
  QImage image(64, 64, QImage::Format_RGB888);  // 24-bit colour
  image.fill(QColor(16, 32, 64));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(250, 250, 250));
  for (const QPoint star : {QPoint(6, 8), QPoint(54, 6), QPoint(10, 52), QPoint(58, 56), QPoint(30, 4)}) {
    p.drawPoint(star);
  }
  // Solar wings.
  p.setPen(QPen(QColor(160, 170, 190), 1));
  p.setBrush(QColor(40, 80, 170));
  // The wings span x 4 to 22 and 42 to 60; the struts at y 32 run from their inner edges to the
  // body's sides at x 26 and 38.
  p.drawRect(QRectF(4, 25, 18, 14));
  p.drawRect(QRectF(42, 25, 18, 14));
  p.drawLine(QPointF(22, 32), QPointF(26, 32));
  p.drawLine(QPointF(38, 32), QPointF(42, 32));
  // Body and antenna.
  p.setBrush(QColor(210, 180, 90));
  p.setPen(QPen(QColor(120, 90, 30), 1));
  p.drawRect(QRectF(26, 24, 12, 16));
  p.setPen(QPen(QColor(220, 220, 220), 1.5));
  p.drawLine(QPointF(32, 40), QPointF(32, 52));
  p.drawEllipse(QPointF(32, 54), 3, 2);
  return image;
}

QIcon programIcon() { return QIcon(QPixmap::fromImage(programIconImage())); }

}  // namespace velmora4
