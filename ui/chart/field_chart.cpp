// Only the series' data are replaced on each fill: building series or axes anew, or
// appending point by point, costs a hundred times more at 10 000 rows.
#include "ui/chart/field_chart.h"

#include <QAction>
#include <QApplication>
#include <QAreaSeries>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QToolTip>
#include <QWheelEvent>
#include <QGraphicsLineItem>
#include <QGraphicsSimpleTextItem>
#include <QLineSeries>
#include <QLocale>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <span>

#include "ui/chart/chart_reduction.h"
#include "ui/chart/chart_scale.h"
#include "ui/chart/series_points.h"

namespace velmora4 {
namespace {

constexpr int kAxisLabels = 8;
// A line broken at more gaps than this in view goes on across the rest: a series per piece
// costs, and such gaps are pixels wide.
constexpr std::size_t kMostLinePieces = 128;
// The closest view on the time axis: about four rows, and never under a few tenths of a
// second, where the tick texts end.
constexpr double kClosestTimeViewRows = 4;
constexpr double kClosestTimeViewSeconds = 0.4;
// Columns drawn before the first layout gives the plot its width.
constexpr int kTimeColumnsBeforeLayout = 1000;
const QColor kSeriesColour(32, 96, 176);

// A pen width of 100 in the chart control's unit is a heavy line; 1 is a hairline.
qreal penPixels(float width) { return width >= 100 ? 3.0 : 1.0; }

}  // namespace

FieldChart::FieldChart(QWidget* parent)
    : QChartView(new QChart, parent),  // a chart set later would leave the view's first one behind
      chart_(QChartView::chart()),
      xAxis_(new QValueAxis),
      yAxis_(new QValueAxis),
      line_(new QLineSeries),
      barUpper_(new QLineSeries(this)),  // the area series does not own its outlines
      barLower_(new QLineSeries(this)),
      bars_(new QAreaSeries(barUpper_, barLower_)),
      cursor_(new QGraphicsLineItem(chart_)),
      clickTimer_(new QTimer(this)),
      saveChartAs_(new QAction(QStringLiteral("Save Chart As\u2026"), this)),
      timeAxisAction_(new QAction(QStringLiteral("Time Axis (UTC)"), this)) {
  saveChartAs_->setObjectName(QStringLiteral("SaveChartAs"));
  cursor_->setPen(QPen(QColor(0, 0, 0, 160), 1));
  cursor_->setZValue(20);  // over the series and the range lines
  cursor_->hide();
  setFocusPolicy(Qt::StrongFocus);  // the record keys work on the chart
  timeAxisAction_->setObjectName(QStringLiteral("TimeAxis"));
  timeAxisAction_->setCheckable(true);
  clickTimer_->setSingleShot(true);
  connect(clickTimer_, &QTimer::timeout, this, [this] {
    if (clickedRow_ != 0 && onRowClicked) onRowClicked(clickedRow_);
  });
  chart_->legend()->hide();
  chart_->setAnimationOptions(QChart::NoAnimation);
  chart_->setMargins(QMargins(4, 4, 30, 4));  // the bar/line check box sits at the lower right
  chart_->setBackgroundRoundness(0);
  chart_->setLocalizeNumbers(true);
  chart_->addSeries(bars_);
  chart_->addSeries(line_);
  chart_->addAxis(xAxis_, Qt::AlignBottom);
  chart_->addAxis(yAxis_, Qt::AlignLeft);
  for (QAbstractSeries* s : {static_cast<QAbstractSeries*>(bars_), static_cast<QAbstractSeries*>(line_)}) {
    s->attachAxis(xAxis_);
    s->attachAxis(yAxis_);
  }
  limits_ = std::make_unique<ChartLimits>(chart_, xAxis_, yAxis_, this);  // over the field's series
  // The x axis keeps its grid but not its numbers: the labels are the rows' own texts.
  xAxis_->setLabelsVisible(false);
  xAxis_->setGridLineVisible(false);
  xAxis_->setTickCount(2);
  xAxis_->setRange(0, 1);
  yAxis_->setRange(0, 1);
  QFont small = font();
  small.setPixelSize(10);
  xAxis_->setLabelsFont(small);
  yAxis_->setLabelsFont(small);
  bars_->setBrush(kSeriesColour);
  line_->setVisible(false);
  setRenderHint(QPainter::Antialiasing, false);
  setChartType(kBarChart);
  connect(chart_, &QChart::plotAreaChanged, this, [this](const QRectF& area) {
    if (settingAxes_) return;  // the fill or zoom under way draws everything once the axes are set
    if (static_cast<int>(area.width()) != drawnForWidth_) redrawSeries();
    placeAxisLabels();
    placeCursor();
  });
}

void FieldChart::setChartType(int type) { chartType_ = type == kLineChart ? kLineChart : kBarChart; }
void FieldChart::setPenWidth(float width) { penWidth_ = width; }

void FieldChart::setRows(const ChartSeries& series, std::function<QString(int row)> label) {
  chart_->setLocale(QLocale());
  series_ = series;
  labelOf_ = std::move(label);
  times_.reset();
  // The labels placed so far name rows of the previous fill; a relayout before refresh()
  // must not look them up in the new, perhaps shorter, one.
  labelRows_.clear();
}

QString FieldChart::rowLabel(int row) const {
  if (row < 1 || row > rowCount()) return {};
  return labelOf_ ? labelOf_(row) : QString();
}

void FieldChart::setLimits(const FieldLimit& limit) { limits_->setLimit(limit); }

void FieldChart::refresh() {
  const bool bars = chartType_ == kBarChart;
  bars_->setVisible(bars);
  line_->setVisible(!bars);
  QPen pen(bars ? kSeriesColour.darker(130) : kSeriesColour);
  pen.setWidthF(penPixels(penWidth_));
  if (bars) {
    bars_->setPen(pen);
  } else {
    line_->setPen(pen);
  }

  // y: the data's range (bars also reach down or up to zero) and the range ends near it, in
  // readable steps.
  const ValueRange y = rangeWithNearLimits(valueRange(series_.extremes(1, rowCount()), bars), limits_->limit());
  clearSeries();
  settingAxes_ = true;
  yAxis_->setRange(y.lo, y.hi);
  yAxis_->applyNiceNumbers();
  settingAxes_ = false;
  view_ = fullView();
  // Switched on, yet on frame numbers: the menu tells why.
  timeAxisAction_->setToolTip(timeAxisOn_ && rowCount() > 0 && !timeAxisShown()
                                  ? QStringLiteral("No frame of this run has a readable time stamp")
                                  : QString());
  applyView();
}

void FieldChart::setTimeAxis(bool on) {
  timeAxisOn_ = on;
  timeAxisAction_->setChecked(on);
}

bool FieldChart::timeAxisShown() const {
  return timeAxisOn_ && times_ && times_->usable() && times_->rows() == rowCount();
}

void FieldChart::setTimes(std::shared_ptr<const TimeAxis> times) { times_ = std::move(times); }

RowSpan FieldChart::fullView() const {
  if (!timeAxisShown()) return allRows(rowCount());
  const auto [from, to] = times_->all();
  return {from, to};
}

std::pair<double, double> FieldChart::visibleRows() const {
  if (!timeAxisShown()) return {view_.from, view_.to};
  const auto [first, last] = times_->rowsIn(view_.from, view_.to);
  if (last < first) return {first - 0.5, first - 0.5};
  return {first - 0.5, last + 0.5};
}

// Every series recomputes its whole drawing on each change of an axis: emptied first, they
// are drawn once, when their new points come.
void FieldChart::clearSeries() {
  clearPoints(barUpper_);
  clearPoints(barLower_);
  clearPoints(line_);
  for (QLineSeries* piece : linePieces_) clearPoints(piece);
  limits_->clear();
}

void FieldChart::applyView() {
  clearSeries();
  settingAxes_ = true;
  xAxis_->setRange(view_.from, view_.to);
  settingAxes_ = false;
  // Labels for the rows in view, spread from the first to the last of them; or times.
  const auto [first, last] = rowsInView(view_, rowCount());
  labelRows_.clear();
  timeLabels_.clear();
  if (timeAxisShown()) {
    timeLabels_ = timeMarks();
  } else if (last >= first) {
    for (const int k : labelRows(last - first + 1, kAxisLabels)) labelRows_.push_back(first + k - 1);
  }
  redrawSeries();
  placeAxisLabels();
  placeCursor();
  if (onViewChanged) onViewChanged();
}

void FieldChart::setCursorRow(int row) {
  cursorRow_ = row;
  const RowRange shown = shownRows();
  if (row >= 1 && row <= rowCount() && (row < shown.first || row > shown.last)) {
    // Just far enough for the row's place to come into view, with half a step to spare.
    const double half = timeAxisShown() ? times_->spacing() / 2 : 0.5;
    const double x = rowX(row);
    panAlong(row < shown.first ? (x - half) - view_.from : (x + half) - view_.to);
    return;
  }
  placeCursor();
}

double FieldChart::rowX(int row) const { return timeAxisShown() ? times_->xOf(row) : row; }

RowRange FieldChart::shownRows() const {
  const auto [from, to] = visibleRows();
  return rowsInView({from, to}, rowCount());
}

bool FieldChart::cursorShown() const { return cursor_->isVisible(); }
double FieldChart::cursorX() const { return cursor_->line().x1(); }

void FieldChart::placeCursor() {
  const RowRange shown = shownRows();
  const bool visible = cursorRow_ >= shown.first && cursorRow_ <= shown.last;
  if (visible) {
    const QRectF area = chart_->plotArea();
    const double x = chart_->mapToPosition(QPointF(rowX(cursorRow_), yAxis_->min())).x();
    cursor_->setLine(x, area.top(), x, area.bottom());
  }
  cursor_->setVisible(visible);
}

void FieldChart::zoomBy(double factor, double anchorRow) {
  zoomAround(factor, timeAxisShown() ? times_->xOf(anchorRow) : anchorRow);
}

void FieldChart::panBy(double rows) { panAlong(timeAxisShown() ? rows * times_->spacing() : rows); }

void FieldChart::zoomAround(double factor, double anchorX) {
  view_ = timeAxisShown() ? zoomed(view_, factor, anchorX, fullView(),
                                   std::max(kClosestTimeViewRows * times_->spacing(), kClosestTimeViewSeconds))
                          : zoomed(view_, factor, anchorX, rowCount());
  applyView();
}

void FieldChart::panAlong(double dx) {
  view_ = timeAxisShown() ? panned(view_, dx, fullView()) : panned(view_, dx, rowCount());
  applyView();
}

void FieldChart::showAllRows() {
  view_ = fullView();
  applyView();
}

int FieldChart::rowAt(const QPoint& viewportPos) const {
  const QPointF scene = mapToScene(viewportPos);
  const QPointF inChart = chart_->mapFromScene(scene);
  if (!chart_->plotArea().contains(inChart)) return 0;
  if (timeAxisShown()) return times_->rowAt(chart_->mapToValue(inChart).x());
  const int row = static_cast<int>(std::lround(chart_->mapToValue(inChart).x()));
  return row >= 1 && row <= rowCount() ? row : 0;
}

QString FieldChart::hoverText(int row) const {
  if (row < 1 || row > rowCount()) return {};
  QString text = QStringLiteral("#%1").arg(row);
  const QString stamp = rowStamp ? rowStamp(row).trimmed() : QString();
  if (!stamp.isEmpty()) text += QStringLiteral("  ") + stamp;
  return text + QStringLiteral("  ") + QLocale().toString(value(row), 'g', 10);
}

void FieldChart::wheelEvent(QWheelEvent* event) {
  const double steps = event->angleDelta().y() / 120.0;
  if (steps == 0 || rowCount() == 0) return;
  const QPointF inChart = chart_->mapFromScene(mapToScene(event->position().toPoint()));
  zoomAround(std::pow(0.8, steps), chart_->mapToValue(inChart).x());
  event->accept();
}

void FieldChart::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QChartView::mousePressEvent(event);
  pressPos_ = event->position().toPoint();
  pressFrom_ = view_.from;
  dragging_ = false;
  event->accept();
}

void FieldChart::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (event->buttons() & Qt::LeftButton) {
    if ((pos - pressPos_).manhattanLength() >= QApplication::startDragDistance()) dragging_ = true;
    if (dragging_ && chart_->plotArea().width() > 0) {
      const double rowsPerPixel = (view_.to - view_.from) / chart_->plotArea().width();
      const double target = pressFrom_ - (pos.x() - pressPos_.x()) * rowsPerPixel;
      panAlong(target - view_.from);
    }
  } else if (const int row = rowAt(pos)) {
    QToolTip::showText(event->globalPosition().toPoint(), hoverText(row), this);
  } else {
    QToolTip::hideText();
  }
  event->accept();
}

void FieldChart::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QChartView::mouseReleaseEvent(event);
  if (!dragging_ && !doubleClicked_) {
    clickedRow_ = rowAt(event->position().toPoint());
    if (clickedRow_ != 0) clickTimer_->start(QApplication::doubleClickInterval());
  }
  doubleClicked_ = false;
  dragging_ = false;
  event->accept();
}

void FieldChart::takePendingClick() {
  if (!clickTimer_->isActive()) return;
  clickTimer_->stop();
  if (clickedRow_ != 0 && onRowClicked) onRowClicked(clickedRow_);
}

void FieldChart::mouseDoubleClickEvent(QMouseEvent* event) {
  clickTimer_->stop();  // the first click of a double click picks nothing, nor its release
  doubleClicked_ = true;
  showAllRows();
  event->accept();
}

QMenu* FieldChart::contextMenu() {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("ChartMenu"));
  menu->addAction(saveChartAs_);
  menu->addAction(timeAxisAction_);
  menu->setToolTipsVisible(true);
  return menu;
}

void FieldChart::contextMenuEvent(QContextMenuEvent* event) {
  QToolTip::hideText();
  QMenu* menu = contextMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
  event->accept();
}

bool FieldChart::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    if (const int row = rowAt(help->pos())) {
      QToolTip::showText(help->globalPos(), hoverText(row), this);
      return true;
    }
  }
  return QChartView::viewportEvent(event);
}

void FieldChart::redrawSeries() {
  const int width = static_cast<int>(chart_->plotArea().width());
  drawnForWidth_ = width;
  std::vector<ChartColumn> columns;
  if (timeAxisShown()) {
    // Binned by time, so that a break stays empty.
    columns = times_->reduceToColumns(series_, view_.from, view_.to, width >= 16 ? width : kTimeColumnsBeforeLayout);
  } else {
    // Only the rows in view (and one beyond each side, so lines run on to the edges).
    const int first = std::clamp(static_cast<int>(std::floor(view_.from)) - 1, 1, std::max(rowCount(), 1));
    const int last = std::clamp(static_cast<int>(std::ceil(view_.to)) + 1, 0, rowCount());
    // Before the chart is first laid out its plot area has no width: up to a thousand columns until then.
    const int pixelColumns = width >= 16 ? width : kTimeColumnsBeforeLayout;
    columns = reduceToColumns(series_, first, last, pixelColumns);
    placeOnRowAxis(columns);
  }
  QList<QPointF> upper;
  QList<QPointF> lower;
  if (chartType_ == kBarChart) {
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
  clearPoints(barUpper_);
  setPoints(barLower_, clippedToSpan(lower, view_.from, view_.to));
  setPoints(barUpper_, clippedToSpan(upper, view_.from, view_.to));
  drawLine(chartType_ == kBarChart ? std::vector<ChartColumn>() : columns);
  limits_->draw(columns, chartType_ == kBarChart, view_);
}

void FieldChart::drawLine(const std::vector<ChartColumn>& columns) {
  std::vector<QList<QPointF>> pieces(1);
  pieces.front().reserve(static_cast<qsizetype>(columns.size() * 2));
  for (const ChartColumn& c : columns) {
    if (c.breakBefore && !pieces.back().isEmpty() && pieces.size() < kMostLinePieces) pieces.emplace_back();
    if (!c.finite) continue;
    pieces.back().append({c.x, c.minFirst ? c.min : c.max});
    if (c.min != c.max) pieces.back().append({c.x, c.minFirst ? c.max : c.min});
  }
  while (linePieces_.size() + 1 < pieces.size()) {
    auto* piece = new QLineSeries;
    chart_->addSeries(piece);
    piece->attachAxis(xAxis_);
    piece->attachAxis(yAxis_);
    linePieces_.push_back(piece);
  }
  setPoints(line_, clippedToSpan(pieces.front(), view_.from, view_.to));
  for (std::size_t k = 0; k < linePieces_.size(); ++k) {
    QLineSeries* piece = linePieces_[k];
    piece->setPen(line_->pen());
    piece->setVisible(line_->isVisible());
    setPoints(piece, k + 1 < pieces.size() ? clippedToSpan(pieces[k + 1], view_.from, view_.to) : QList<QPointF>());
  }
}

std::vector<std::pair<double, QString>> FieldChart::axisMarks() const {
  if (timeAxisShown()) return timeLabels_;
  std::vector<std::pair<double, QString>> marks;
  for (const int row : labelRows_) marks.emplace_back(row, rowLabel(row));
  return marks;
}

std::vector<std::pair<double, QString>> FieldChart::timeMarks() const {
  const std::int64_t origin = times_->originMs();
  const auto msAt = [origin](double x) { return origin + static_cast<std::int64_t>(std::llround(x * 1000)); };
  const TimeTicks ticks = timeTicks(view_.from, view_.to, origin, kAxisLabels);
  const bool spansDays = onDifferentDays(msAt(view_.from), msAt(view_.to));
  std::vector<std::pair<double, QString>> marks;
  for (const double at : ticks.at) {
    marks.emplace_back(at, QString::fromStdString(timeTickText(msAt(at), ticks.stepSeconds, spansDays)));
  }
  return marks;
}

void FieldChart::placeAxisLabels() {
  const std::vector<std::pair<double, QString>> marks = axisMarks();
  while (labelItems_.size() < marks.size()) {
    auto* item = new QGraphicsSimpleTextItem(chart_);
    item->setFont(xAxis_->labelsFont());
    item->setBrush(xAxis_->labelsBrush());
    labelItems_.push_back(item);
  }
  const QRectF area = chart_->plotArea();
  std::vector<double> centres;
  std::vector<double> widths;
  for (std::size_t k = 0; k < marks.size(); ++k) {
    labelItems_[k]->setText(marks[k].second);
    centres.push_back(chart_->mapToPosition(QPointF(marks[k].first, yAxis_->min())).x());
    widths.push_back(labelItems_[k]->boundingRect().width());
  }
  const std::vector<LabelPlace> places = placeLabels(centres, widths, area.left(), area.right());
  for (std::size_t k = 0; k < labelItems_.size(); ++k) {
    QGraphicsSimpleTextItem* item = labelItems_[k];
    const bool shown = k < places.size() && places[k].visible && !item->text().isEmpty();
    if (k < places.size()) item->setPos(places[k].left, area.bottom() + 3);
    item->setVisible(shown);
  }
}

QStringList FieldChart::axisLabels() const {
  QStringList texts;
  for (const auto* item : labelItems_) {
    if (item->isVisible()) texts.push_back(item->text());
  }
  return texts;
}

}  // namespace velmora4
