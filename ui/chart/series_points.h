// SPDX-License-Identifier: GPL-3.0-or-later
// Setting a series' points costs a redraw of it even when nothing changes; an empty series
// that stays empty is left alone.
#pragma once

#include <QList>
#include <QPointF>
#include <QXYSeries>

namespace velmora4 {

inline void setPoints(QXYSeries* series, const QList<QPointF>& points) {
  if (points.isEmpty() && series->count() == 0) return;
  series->replace(points);
}

inline void clearPoints(QXYSeries* series) {
  if (series->count() != 0) series->clear();
}

}  // namespace velmora4
