// SPDX-License-Identifier: GPL-3.0-or-later
// A field's series are made once and kept: when fewer fields are charted the rest are emptied
// and hidden, since a series taken out of a chart takes its axes' attachments with it.
#include "ui/chart/chart_pane.h"

#include <QAreaSeries>
#include <QChart>
#include <QGraphicsLayout>
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QLineSeries>
#include <QPen>
#include <QValueAxis>
#include <algorithm>

#include "ui/chart/area_fill.h"
#include "ui/chart/chart_scale.h"
#include "ui/chart/series_points.h"

namespace velmora4 {
namespace {

// A line broken at more gaps than this in view goes on across the rest: a series per piece
// costs, and such gaps are pixels wide.
constexpr std::size_t kMostLinePieces = 128;

// Left, top and bottom: a few pixels; at the right the bar/line check box sits at the lower right.
constexpr QMargins kOwnMargins(4, 4, 30, 4);
constexpr QMargins kStackedMargins(4, 1, 30, 1);

}  // namespace

ChartPane::ChartPane(QChart* chart, QObject* owner)
    : chart_(chart), owner_(owner), xAxis_(new QValueAxis), yAxis_(new QValueAxis), cursor_(new QGraphicsLineItem(chart)) {
  chart_->legend()->hide();
  chart_->setAnimationOptions(QChart::NoAnimation);
  chart_->setMargins(kOwnMargins);
  qreal left = 0;
  qreal top = 0;
  qreal right = 0;
  qreal bottom = 0;
  chart_->layout()->getContentsMargins(&left, &top, &right, &bottom);
  ownContentsMargins_ = QMarginsF(left, top, right, bottom);
  chart_->setBackgroundRoundness(0);
  chart_->setLocalizeNumbers(true);
  chart_->addAxis(xAxis_, Qt::AlignBottom);
  chart_->addAxis(yAxis_, Qt::AlignLeft);
  // The x axis keeps its place but not its numbers: the labels are the rows' own texts.
  xAxis_->setLabelsVisible(false);
  xAxis_->setGridLineVisible(false);
  xAxis_->setTickCount(2);
  xAxis_->setRange(0, 1);
  yAxis_->setRange(0, 1);
  cursor_->setPen(QPen(QColor(0, 0, 0, 160), 1));
  cursor_->setZValue(20);  // over the series and the range lines
  cursor_->hide();
}

ChartPane::~ChartPane() = default;

QLineSeries* ChartPane::addLineSeries() {
  auto* series = new QLineSeries;
  chart_->addSeries(series);
  series->attachAxis(xAxis_);
  series->attachAxis(yAxis_);
  return series;
}

void ChartPane::setFields(const std::vector<QColor>& colours, const QStringList& legend) {
  while (fields_.size() < colours.size()) {
    auto d = std::make_unique<Drawing>();
    d->upper = new QLineSeries(owner_);  // the area series does not own its outlines
    d->lower = new QLineSeries(owner_);
    d->bars = new QAreaSeries(d->upper, d->lower);
    d->fill = AreaFill::addFilledArea(chart_, d->bars);
    d->bars->attachAxis(xAxis_);
    d->bars->attachAxis(yAxis_);
    d->line = addLineSeries();
    d->limits = std::make_unique<ChartLimits>(chart_, xAxis_, yAxis_, owner_);  // over the field's series
    fields_.push_back(std::move(d));
  }
  for (std::size_t k = 0; k < fields_.size(); ++k) {
    Drawing& d = *fields_[k];
    const bool used = k < colours.size();
    if (used) d.colour = colours[k];
    if (!used) {
      d.limits->setLimit(FieldLimit{});
      d.limits->clear();
      clearPoints(d.upper);
      clearPoints(d.lower);
      clearPoints(d.line);
      for (QLineSeries* piece : d.pieces) clearPoints(piece);
      d.bars->setVisible(false);
      d.line->setVisible(false);
    }
  }
  // Each entry on a pale ground of its own: bars may reach the top of the plot.
  for (std::size_t k = legend_.size(); k < static_cast<std::size_t>(legend.size()); ++k) {
    auto* ground = new QGraphicsRectItem(chart_);
    ground->setBrush(QColor(255, 255, 255, 220));
    ground->setPen(Qt::NoPen);
    ground->setZValue(21);
    legend_.push_back(new QGraphicsSimpleTextItem(ground));
  }
  for (std::size_t k = 0; k < legend_.size(); ++k) {
    const bool shown = k < static_cast<std::size_t>(legend.size()) && k < colours.size();
    legend_[k]->parentItem()->setVisible(shown);
    if (!shown) continue;
    legend_[k]->setText(QStringLiteral("\u25A0 ") + legend[static_cast<qsizetype>(k)]);
    legend_[k]->setBrush(colours[k].darker(115));
    static_cast<QGraphicsRectItem*>(legend_[k]->parentItem())
        ->setRect(legend_[k]->boundingRect().adjusted(-3, 0, 3, 0));
  }
  active_ = static_cast<int>(colours.size());
}

void ChartPane::setValueRange(double lo, double hi) {
  valueLo_ = lo;
  valueHi_ = hi;
}

void ChartPane::fitYAxis(int ticks) {
  yAxis_->setRange(valueLo_, valueHi_);
  yAxis_->setTickCount(ticks);
  yAxis_->applyNiceNumbers();
}

void ChartPane::fitYAxisWithin(int mostTicks) {
  // Set once: a label count taken back leaves Qt Charts with labels cut for the one before.
  const AxisTicks ticks = readableTicks({valueLo_, valueHi_}, mostTicks);
  yAxis_->setRange(ticks.lo, ticks.hi);
  yAxis_->setTickCount(ticks.count);
}

void ChartPane::setStacked(bool stacked, int below, int left) {
  const QMarginsF m = stacked ? QMarginsF() : ownContentsMargins_;
  chart_->layout()->setContentsMargins(m.left(), m.top(), m.right(), m.bottom());
  chart_->setMargins(stacked ? kStackedMargins + QMargins(left, 0, 0, below) : kOwnMargins);
  xAxis_->setVisible(!stacked);  // its line and ticks take height; the grid marks the plot's ends
}

void ChartPane::setLimit(int k, const FieldLimit& limit) { fields_[static_cast<std::size_t>(k)]->limits->setLimit(limit); }
const FieldLimit& ChartPane::limit(int k) const { return fields_[static_cast<std::size_t>(k)]->limits->limit(); }
QLineSeries* ChartPane::line(int k) const { return fields_[static_cast<std::size_t>(k)]->line; }

void ChartPane::clear() {
  for (const auto& d : fields_) {
    clearPoints(d->upper);
    clearPoints(d->lower);
    clearPoints(d->line);
    for (QLineSeries* piece : d->pieces) clearPoints(piece);
    d->limits->clear();
  }
}

void ChartPane::draw(int k, const std::vector<ChartColumn>& columns, bool bars, qreal penWidth, RowSpan view) {
  Drawing& d = *fields_[static_cast<std::size_t>(k)];
  d.bars->setVisible(bars);
  d.line->setVisible(!bars);
  QPen pen(bars ? d.colour.darker(130) : d.colour);
  pen.setWidthF(penWidth);
  pen.setCosmetic(true);  // the width in pixels, whatever the scene's scale: no path to stroke
  if (bars) {
    d.bars->setPen(pen);
    d.fill->setBrush(d.colour);
  } else {
    d.line->setPen(pen);
  }
  QList<QPointF> upper;
  QList<QPointF> lower;
  if (bars) {
    upper.reserve(static_cast<qsizetype>(columns.size() * 2));
    for (const ChartColumn& c : columns) {
      const double top = c.finite ? std::max(c.max, 0.0) : 0.0;
      const double bottom = c.finite ? std::min(c.min, 0.0) : 0.0;
      appendBar(upper, lower, c, top, bottom);
    }
    // Bars of values that are none below zero stand on a flat base: two points outline it as
    // well as thousands, and the area is then half the work to draw.
    if (lower.size() > 2 && std::all_of(lower.begin(), lower.end(), [](const QPointF& p) { return p.y() == 0; })) {
      lower = {lower.front(), lower.back()};
    }
  }
  // Cut at the view's edges: the plot clips on screen, but a drawing of it as SVG would not.
  // The lower outline first: the area is drawn in full only once both have come.
  clearPoints(d.upper);
  setPoints(d.lower, clippedToSpan(lower, view.from, view.to));
  setPoints(d.upper, clippedToSpan(upper, view.from, view.to));
  drawLine(d, bars ? std::vector<ChartColumn>() : columns, view);
  d.limits->draw(columns, bars, view);
}

void ChartPane::drawLine(Drawing& d, const std::vector<ChartColumn>& columns, RowSpan view) {
  std::vector<QList<QPointF>> pieces(1);
  pieces.front().reserve(static_cast<qsizetype>(columns.size() * 2));
  for (const ChartColumn& c : columns) {
    if (c.breakBefore && !pieces.back().isEmpty() && pieces.size() < kMostLinePieces) pieces.emplace_back();
    if (!c.finite) continue;
    pieces.back().append({c.x, c.minFirst ? c.min : c.max});
    if (c.min != c.max) pieces.back().append({c.x, c.minFirst ? c.max : c.min});
  }
  while (d.pieces.size() + 1 < pieces.size()) d.pieces.push_back(addLineSeries());
  setPoints(d.line, clippedToSpan(pieces.front(), view.from, view.to));
  for (std::size_t k = 0; k < d.pieces.size(); ++k) {
    QLineSeries* piece = d.pieces[k];
    piece->setPen(d.line->pen());
    piece->setVisible(d.line->isVisible());
    setPoints(piece, k + 1 < pieces.size() ? clippedToSpan(pieces[k + 1], view.from, view.to) : QList<QPointF>());
  }
}

void ChartPane::placeCursor(bool shown, double x) {
  if (shown) {
    const QRectF area = chart_->plotArea();
    cursor_->setLine(x, area.top(), x, area.bottom());
  }
  cursor_->setVisible(shown);
}

bool ChartPane::cursorShown() const { return cursor_->isVisible(); }
double ChartPane::cursorX() const { return cursor_->line().x1(); }

// In a row along the plot area's top, inside it.
// Left to right, in as many rows as the plot's width asks for.
void ChartPane::placeLegend() {
  const QRectF area = chart_->plotArea();
  double left = area.left() + 6;
  double top = area.top() + 3;
  bool rowStarted = false;
  for (QGraphicsSimpleTextItem* item : legend_) {
    if (!item->parentItem()->isVisible()) continue;
    const QRectF box = item->boundingRect();
    if (rowStarted && left + box.width() > area.right() - 6) {
      left = area.left() + 6;
      top += box.height() + 2;
    }
    item->parentItem()->setPos(left, top);
    left += box.width() + 12;
    rowStarted = true;
  }
}

QRectF ChartPane::legendBounds() const {
  QRectF bounds;
  for (const auto* item : legend_) {
    if (item->parentItem()->isVisible()) bounds = bounds.united(item->parentItem()->sceneBoundingRect());
  }
  return bounds;
}

QStringList ChartPane::legendTexts() const {
  QStringList texts;
  for (const auto* item : legend_) {
    if (item->parentItem()->isVisible()) texts.push_back(item->text());
  }
  return texts;
}

}  // namespace velmora4
