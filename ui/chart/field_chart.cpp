// SPDX-License-Identifier: GPL-3.0-or-later
// Only the series' data are replaced on each fill: building series or axes anew, or
// appending point by point, costs a hundred times more at 10 000 rows.
#include "ui/chart/field_chart.h"

#include <QAction>
#include <QApplication>
#include <QAreaSeries>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QToolTip>
#include <QWheelEvent>
#include <QGraphicsLineItem>
#include <QGraphicsSimpleTextItem>
#include <QLineSeries>
#include <QLocale>
#include <QValueAxis>
#include <QGraphicsLayout>
#include <algorithm>
#include <array>
#include <optional>
#include <cmath>
#include <span>

#include "ui/chart/chart_pane.h"
#include "ui/chart/chart_reduction.h"
#include "ui/chart/chart_scale.h"
#include "ui/chart/series_points.h"

namespace velmora4 {
namespace {

constexpr int kAxisLabels = 8;
constexpr int kYTicks = 5;  // the axis's own number, kept for a pane of the full height

constexpr int kYLabelPadding = 5;  // above and below each label, and a pixel to spare
// Qt Charts cuts a y label to "..." when the plot's height per label, less its padding, is
// lower than the text: a low pane takes fewer labels, two at least.
int yTicksFitting(double plotHeight, int labelHeight) {
  return std::clamp(static_cast<int>(plotHeight / (labelHeight + kYLabelPadding)), 2, kYTicks);
}

// The closest view on the time axis: about four rows, and never under a few tenths of a
// second, where the tick texts end.
constexpr double kClosestTimeViewRows = 4;
constexpr double kClosestTimeViewSeconds = 0.4;
// A row on the view's edge, give or take a rounding error, is in view (as the time axis counts).
constexpr double kEdgeSeconds = 1e-6;
// Columns drawn before the first layout gives the plot its width.
constexpr int kTimeColumnsBeforeLayout = 1000;
// The first is the one field's colour; the others tell fields apart on white, beside the
// limits' yellow and red.
const std::array<QColor, FieldChart::kMostFields> kSeriesColours{
    QColor(32, 96, 176), QColor(214, 110, 20), QColor(40, 150, 70),
    QColor(140, 70, 170), QColor(20, 150, 160), QColor(120, 90, 40)};

// A pen width of 100 in the chart control's unit is a heavy line; 1 is a hairline.
qreal penPixels(float width) { return width >= 100 ? 3.0 : 1.0; }

ValueRange unionOf(const ValueRange& a, const ValueRange& b) { return {std::min(a.lo, b.lo), std::max(a.hi, b.hi)}; }

}  // namespace

bool labelsRepeat(const std::vector<std::pair<double, QString>>& marks) {
  for (std::size_t k = 1; k < marks.size(); ++k) {
    if (!marks[k].second.isEmpty() && marks[k].second == marks[k - 1].second) return true;
  }
  return false;
}

std::vector<int> panesByUnit(const std::vector<QString>& units, const std::vector<bool>& ownPane) {
  std::vector<int> panes;
  std::vector<std::optional<QString>> paneUnits;  // none: a field's own pane
  for (std::size_t k = 0; k < units.size(); ++k) {
    const bool own = k < ownPane.size() && ownPane[k];
    auto at = own ? paneUnits.end() : std::find(paneUnits.begin(), paneUnits.end(), units[k]);
    if (at == paneUnits.end()) {
      paneUnits.push_back(own ? std::nullopt : std::optional<QString>(units[k]));
      at = paneUnits.end() - 1;
    }
    panes.push_back(static_cast<int>(at - paneUnits.begin()));
  }
  return panes;
}

std::vector<QRectF> alignedPlotAreas(const std::vector<QRectF>& ownAreas) {
  if (ownAreas.empty()) return {};
  double left = ownAreas.front().left();
  double right = ownAreas.front().right();
  for (const QRectF& area : ownAreas) {
    left = std::max(left, area.left());
    right = std::min(right, area.right());
  }
  // Whole pixels, so that the edges fall on the same pixel in every pane.
  left = std::ceil(left);
  right = std::max(left, std::floor(right));
  std::vector<QRectF> aligned;
  for (const QRectF& area : ownAreas) aligned.emplace_back(left, area.top(), right - left, area.height());
  return aligned;
}

FieldChart::FieldChart(QWidget* parent)
    : QChartView(new QChart, parent),  // a chart set later would leave the view's first one behind
      chart_(QChartView::chart()),
      clickTimer_(new QTimer(this)),
      saveChartAs_(new QAction(QStringLiteral("Save Chart As\u2026"), this)),
      timeAxisAction_(new QAction(QStringLiteral("Time Axis (UTC)"), this)) {
  saveChartAs_->setObjectName(QStringLiteral("SaveChartAs"));
  setFocusPolicy(Qt::StrongFocus);  // the record keys work on the chart
  timeAxisAction_->setObjectName(QStringLiteral("TimeAxis"));
  timeAxisAction_->setCheckable(true);
  clickTimer_->setSingleShot(true);
  connect(clickTimer_, &QTimer::timeout, this, [this] {
    if (clickedRow_ != 0 && onRowClicked) onRowClicked(clickedRow_);
  });
  panes_.push_back(std::make_unique<ChartPane>(chart_, this));
  QFont small = font();
  small.setPixelSize(10);
  pane(0).xAxis()->setLabelsFont(small);
  pane(0).yAxis()->setLabelsFont(small);
  setRenderHint(QPainter::Antialiasing, false);
  setChartType(kBarChart);
  setRows(ChartSeries(), nullptr);
  connect(chart_, &QChart::plotAreaChanged, this, [this](const QRectF& area) {
    if (settingAxes_) return;  // the fill or zoom under way draws everything once the axes are set
    if (static_cast<int>(area.width()) != drawnForWidth_) redrawSeries();
    placeAxisLabels();
    placeCursor();
  });
}

FieldChart::~FieldChart() = default;

void FieldChart::setChartType(int type) { chartType_ = type == kLineChart ? kLineChart : kBarChart; }
void FieldChart::setPenWidth(float width) { penWidth_ = width; }

void FieldChart::setFields(std::vector<ChartedField> fields, RowLabel label) {
  chart_->setLocale(QLocale());
  if (fields.size() > static_cast<std::size_t>(kMostFields)) fields.resize(static_cast<std::size_t>(kMostFields));
  if (fields.empty()) fields.emplace_back();
  fields_ = std::move(fields);
  labelOf_ = std::move(label);
  times_.reset();
  // The labels placed so far name rows of the previous fill; a relayout before refresh()
  // must not look them up in the new, perhaps shorter, one.
  labelRows_.clear();

  // Emptied first: each move of a pane would otherwise re-stroke its lines' old points.
  clearSeries();
  std::vector<QString> units;
  std::vector<bool> ownPane;
  for (const ChartedField& f : fields_) {
    units.push_back(f.unit);
    ownPane.push_back(f.ownPane);
  }
  paneOf_ = panesByUnit(units, ownPane);
  paneCount_ = *std::max_element(paneOf_.begin(), paneOf_.end()) + 1;
  while (panes_.size() < static_cast<std::size_t>(paneCount_)) {
    auto* chart = new QChart;
    scene()->addItem(chart);  // the scene owns it
    panes_.push_back(std::make_unique<ChartPane>(chart, this));
    pane(static_cast<int>(panes_.size()) - 1).xAxis()->setLabelsFont(pane(0).xAxis()->labelsFont());
    pane(static_cast<int>(panes_.size()) - 1).yAxis()->setLabelsFont(pane(0).yAxis()->labelsFont());
  }
  indexInPane_.assign(fields_.size(), 0);
  const bool legend = fields_.size() > 1;
  for (int p = 0; p < static_cast<int>(panes_.size()); ++p) {
    std::vector<QColor> colours;
    QStringList names;
    for (std::size_t k = 0; k < fields_.size(); ++k) {
      if (paneOf_[k] != p) continue;
      indexInPane_[k] = static_cast<int>(colours.size());
      colours.push_back(kSeriesColours[k]);
      names.push_back(fields_[k].unit.isEmpty() ? fields_[k].name : fields_[k].name + QStringLiteral(" (") + fields_[k].unit + QLatin1Char(')'));
    }
    pane(p).setFields(colours, legend ? names : QStringList());
    pane(p).chart()->setVisible(p < paneCount_);
  }
  for (std::size_t k = 0; k < fields_.size(); ++k) pane(paneOf_[k]).setLimit(indexInPane_[k], fields_[k].limit);
  layoutPanes(false);  // drawn at the refresh
}

void FieldChart::setRows(const ChartSeries& series, RowLabel label) {
  setFields({ChartedField{series, {}, {}, {}, false, nullptr}}, std::move(label));
}

bool FieldChart::drawnAsBars(int field) const {
  return chartType_ == kBarChart && pane(paneOf_[static_cast<std::size_t>(field)]).fieldCount() == 1;
}

QLineSeries* FieldChart::lineSeries() const { return pane(0).line(0); }

QString FieldChart::rowLabel(int row) const {
  if (row < 1 || row > rowCount()) return {};
  return labelOf_ ? labelOf_(row, false) : QString();
}

void FieldChart::setLimits(const FieldLimit& limit) {
  fields_.front().limit = limit;
  pane(paneOf_.front()).setLimit(indexInPane_.front(), limit);
}

void FieldChart::refresh() {
  clearSeries();
  settingAxes_ = true;
  // y: the data's range (bars also reach down or up to zero) and the range ends near it, in
  // readable steps; a pane's range holds all its fields.
  for (int p = 0; p < paneCount_; ++p) {
    std::optional<ValueRange> y;
    for (std::size_t k = 0; k < fields_.size(); ++k) {
      if (paneOf_[k] != p) continue;
      const ValueRange own = rangeWithNearLimits(
          valueRange(fields_[k].series.extremes(1, rowCount()), drawnAsBars(static_cast<int>(k))), fields_[k].limit);
      y = y ? unionOf(*y, own) : own;
    }
    pane(p).setValueRange(y->lo, y->hi);
  }
  layoutPanes(false);  // the y labels follow the panes' heights; drawn below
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
  const RowsInTime in = times_->rowsIn(view_.from, view_.to);
  if (in.empty()) {
    // None: an empty span where the view lies among the rows of the first stretch.
    const int next = times_->rowAt(view_.from) + 1;
    return {next - 0.5, next - 0.5};
  }
  return {in.runs.front().first - 0.5, in.runs.back().second + 0.5};
}

ShownFrames FieldChart::shownFrames() const {
  ShownFrames shown;
  if (!timeAxisShown()) {
    const RowRange rows = rowsInView(view_, rowCount());
    if (rows.last >= rows.first) shown.runs.push_back(rows);
  } else {
    const RowsInTime in = times_->rowsIn(view_.from, view_.to);
    for (const auto& [first, last] : in.runs) shown.runs.push_back({first, last});
    const auto ms = [this](double x) { return times_->originMs() + static_cast<std::int64_t>(std::llround(x * 1000)); };
    if (!in.empty()) shown.timesMs = std::make_pair(ms(in.earliest), ms(in.latest));
  }
  for (const RowRange& run : shown.runs) shown.count += run.last - run.first + 1;
  return shown;
}

// Every series recomputes its whole drawing on each change of an axis: emptied first, they
// are drawn once, when their new points come.
void FieldChart::clearSeries() {
  for (const auto& p : panes_) p->clear();
}

void FieldChart::applyView() {
  clearSeries();
  settingAxes_ = true;
  for (int p = 0; p < paneCount_; ++p) pane(p).xAxis()->setRange(view_.from, view_.to);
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
  if (row >= 1 && row <= rowCount() && !rowInView(row)) {
    // Just far enough for the row's place to come into view, with half a step to spare.
    const double half = timeAxisShown() ? times_->spacing() / 2 : 0.5;
    const double x = rowX(row);
    panAlong(x < view_.from ? (x - half) - view_.from : (x + half) - view_.to);
    return;
  }
  placeCursor();
}

double FieldChart::rowX(int row) const { return timeAxisShown() ? times_->xOf(row) : row; }

bool FieldChart::rowInView(int row) const {
  if (row < 1 || row > rowCount()) return false;
  if (!timeAxisShown()) {
    const RowRange shown = rowsInView(view_, rowCount());
    return row >= shown.first && row <= shown.last;
  }
  // Where logs overlap, rows between the first and last in view may lie elsewhere in time.
  const double x = rowX(row);
  return x >= view_.from - kEdgeSeconds && x <= view_.to + kEdgeSeconds;
}

RowRange FieldChart::shownRows() const {
  const auto [from, to] = visibleRows();
  return rowsInView({from, to}, rowCount());
}

bool FieldChart::cursorShown() const { return pane(0).cursorShown(); }
double FieldChart::cursorX() const { return pane(0).cursorX(); }

void FieldChart::hideCursorLine(bool hidden) {
  cursorLineHidden_ = hidden;
  placeCursor();
}

void FieldChart::placeCursor() {
  const bool visible = !cursorLineHidden_ && rowInView(cursorRow_);
  for (int p = 0; p < static_cast<int>(panes_.size()); ++p) {
    ChartPane& each = pane(p);
    const bool here = visible && p < paneCount_;
    each.placeCursor(here, here ? each.chart()->mapToPosition(QPointF(rowX(cursorRow_), each.yAxis()->min())).x() : 0);
  }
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

void FieldChart::showRows(int first, int last) {
  if (rowCount() == 0) return;
  first = std::clamp(first, 1, rowCount());
  last = std::clamp(last, first, rowCount());
  if (timeAxisShown()) {
    // A pass's clock may step back a little: its rows' bars from the earliest to the latest.
    double from = times_->left(first);
    double to = times_->right(first);
    for (int r = first + 1; r <= last; ++r) {
      from = std::min(from, times_->left(r));
      to = std::max(to, times_->right(r));
    }
    view_ = {from, to};
  } else {
    view_ = {first - 0.5, last + 0.5};
  }
  applyView();
}

const ChartPane* FieldChart::paneAt(const QPoint& viewportPos) const {
  const QPointF scene = mapToScene(viewportPos);
  for (int p = 0; p < paneCount_; ++p) {
    if (pane(p).chart()->plotArea().contains(pane(p).chart()->mapFromScene(scene))) return &pane(p);
  }
  return nullptr;
}

int FieldChart::rowAt(const QPoint& viewportPos) const {
  const ChartPane* under = paneAt(viewportPos);
  if (under == nullptr) return 0;
  const QPointF inChart = under->chart()->mapFromScene(mapToScene(viewportPos));
  if (timeAxisShown()) return times_->rowAt(under->chart()->mapToValue(inChart).x());
  const int row = static_cast<int>(std::lround(under->chart()->mapToValue(inChart).x()));
  return row >= 1 && row <= rowCount() ? row : 0;
}

QRectF FieldChart::plotAreaOf(int p) const {
  const QChart* chart = pane(p).chart();
  return mapFromScene(chart->mapRectToScene(chart->plotArea())).boundingRect();
}

QStringList FieldChart::legendOf(int p) const { return pane(p).legendTexts(); }
QRectF FieldChart::legendPlaceOf(int p) const { return mapFromScene(pane(p).legendBounds()).boundingRect(); }

FieldChart::YAxisShown FieldChart::yAxisOf(int p) const {
  const QValueAxis* axis = pane(p).yAxis();
  return {axis->min(), axis->max(), axis->tickCount()};
}

// Each field's value as its box shows it, then the row's stamp.
QString FieldChart::hoverText(int row) const {
  if (row < 1 || row > rowCount()) return {};
  QString text = QStringLiteral("#%1").arg(row);
  for (std::size_t k = 0; k < fields_.size(); ++k) {
    const ChartedField& f = fields_[k];
    const double v = f.series.value(row);
    text += k == 0 ? QStringLiteral("  ") : QStringLiteral("  \u00B7  ");
    if (fields_.size() > 1) text += f.name + QLatin1Char(' ');
    text += f.valueText ? f.valueText(v) : QLocale().toString(v, 'g', 10);
  }
  const QString stamp = rowStamp ? rowStamp(row).trimmed() : QString();
  if (!stamp.isEmpty()) text += QStringLiteral("  ") + stamp;
  return text;
}

void FieldChart::wheelEvent(QWheelEvent* event) {
  const double steps = event->angleDelta().y() / 120.0;
  if (steps == 0 || rowCount() == 0) return;
  const QPoint at = event->position().toPoint();
  const ChartPane* under = paneAt(at);
  QChart* chart = under ? under->chart() : chart_;
  zoomAround(std::pow(0.8, steps), chart->mapToValue(chart->mapFromScene(mapToScene(at))).x());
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
    if (dragging_ && chart_->plotArea().width() > 0) {  // every pane is as wide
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
  // Before the chart is first laid out its plot area has no width: up to a thousand columns until then.
  const int pixelColumns = width >= 16 ? width : kTimeColumnsBeforeLayout;
  for (std::size_t k = 0; k < fields_.size(); ++k) {
    const ChartSeries& series = fields_[k].series;
    std::vector<ChartColumn> columns;
    if (timeAxisShown()) {
      // Binned by time, so that a break stays empty.
      columns = times_->reduceToColumns(series, view_.from, view_.to, pixelColumns);
    } else {
      // Only the rows in view (and one beyond each side, so lines run on to the edges).
      const int first = std::clamp(static_cast<int>(std::floor(view_.from)) - 1, 1, std::max(rowCount(), 1));
      const int last = std::clamp(static_cast<int>(std::ceil(view_.to)) + 1, 0, rowCount());
      columns = reduceToColumns(series, first, last, pixelColumns);
      placeOnRowAxis(columns);
    }
    pane(paneOf_[k]).draw(indexInPane_[k], columns, drawnAsBars(static_cast<int>(k)), penPixels(penWidth_), view_);
  }
}

void FieldChart::resizeEvent(QResizeEvent* event) {
  QChartView::resizeEvent(event);  // the first pane's chart now covers the view: the scene's size
  layoutPanes(true);
}

// One pane alone is laid out as Qt Charts lays it out. Stacked, each is laid out on its own
// first, then all take the innermost left and right edges.
void FieldChart::layoutPanes(bool redraw) {
  const QSizeF size = viewport()->size();
  const bool wasSetting = settingAxes_;
  settingAxes_ = true;  // one drawing once all panes are placed, not one per pane
  if (paneCount_ == 1) {
    pane(0).fitYAxis(std::clamp(static_cast<int>(size.height() / 32), 2, kYTicks));
    settingAxes_ = wasSetting;
    pane(0).setStacked(false, 0);
    chart_->setPlotArea(QRectF());
    chart_->setGeometry(QRectF(QPointF(0, 0), size));
    // Now, not at the next event: labels for new numbers are cut to the width of the old ones
    // until the layout runs again.
    chart_->layout()->activate();
    return;  // the plot area's change draws
  }
  // Panes of whole pixels, so that every plot is equally high; the bottom one also holds the
  // x labels, and the odd pixels below them.
  const int labelHeight = QFontMetrics(pane(0).yAxis()->labelsFont()).height();
  const int viewHeight = static_cast<int>(size.height());
  const int paneHeight = std::max(viewHeight - labelHeight - 4, 0) / paneCount_;
  std::vector<QRectF> own;
  std::vector<int> below;  // the pane's pixels under its plot
  for (int p = 0; p < paneCount_; ++p) {
    QChart* chart = pane(p).chart();
    const bool bottom = p == paneCount_ - 1;
    const int top = p * paneHeight;
    below.push_back(bottom ? std::max(viewHeight - top - paneHeight, 0) : 0);
    pane(p).setStacked(true, below.back());
    chart->setPlotArea(QRectF());
    chart->setGeometry(QRectF(0, top, size.width(), paneHeight + below.back()));
    // Laid out anew: a layout the event loop ran since the last one (while a dialog was up, say)
    // took the plot area aligned below for the pane's own, and neither clearing that area nor
    // activate() alone lays it out again. Its y axis would stand a pixel off, by history.
    chart->layout()->invalidate();
    chart->layout()->activate();
    pane(p).fitYAxisWithin(yTicksFitting(chart->plotArea().height(), labelHeight));
    chart->layout()->activate();  // the labels' widths follow their numbers
    own.push_back(chart->plotArea());
  }
  // Qt Charts places a y axis by its own labels, not by a plot area set from outside: a wider
  // left margin moves each axis with its plot, and the plot area set last mends the fraction.
  double innermost = 0;
  for (const QRectF& area : own) innermost = std::max(innermost, area.left());
  for (int p = 0; p < paneCount_; ++p) {
    const int more = static_cast<int>(std::floor(innermost - own[static_cast<std::size_t>(p)].left()));
    if (more <= 0) continue;
    QChart* chart = pane(p).chart();
    pane(p).setStacked(true, below[static_cast<std::size_t>(p)], more);
    chart->layout()->activate();
    own[static_cast<std::size_t>(p)] = chart->plotArea();
  }
  const std::vector<QRectF> aligned = alignedPlotAreas(own);
  for (int p = 0; p < paneCount_; ++p) pane(p).chart()->setPlotArea(aligned[static_cast<std::size_t>(p)]);
  settingAxes_ = wasSetting;
  if (!redraw || settingAxes_) return;
  if (static_cast<int>(chart_->plotArea().width()) != drawnForWidth_) redrawSeries();
  placeAxisLabels();
  placeCursor();
}



std::vector<std::pair<double, QString>> FieldChart::axisMarks() const {
  if (timeAxisShown()) return timeLabels_;
  std::vector<std::pair<double, QString>> marks;
  if (!labelOf_) return marks;
  for (const int row : labelRows_) marks.emplace_back(row, labelOf_(row, false));
  if (labelsRepeat(marks)) {
    for (auto& [row, text] : marks) text = labelOf_(static_cast<int>(row), true);
    // Records of one stamp read the same even so: the first of them speaks for the others.
    QString before;
    for (auto& [row, text] : marks) {
      if (text == before) {
        text.clear();
      } else {
        before = text;
      }
    }
  }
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

// Under the lowest pane.
void FieldChart::placeAxisLabels() {
  for (int p = 0; p < static_cast<int>(panes_.size()); ++p) pane(p).placeLegend();
  const std::vector<std::pair<double, QString>> marks = axisMarks();
  QChart* bottom = bottomPane().chart();
  while (labelItems_.size() < marks.size()) {
    auto* item = new QGraphicsSimpleTextItem(bottom);
    item->setFont(pane(0).xAxis()->labelsFont());
    item->setBrush(pane(0).xAxis()->labelsBrush());
    labelItems_.push_back(item);
  }
  for (QGraphicsSimpleTextItem* item : labelItems_) {
    if (item->parentItem() != bottom) item->setParentItem(bottom);
  }
  const QRectF area = bottom->plotArea();
  std::vector<double> centres;
  std::vector<double> widths;
  for (std::size_t k = 0; k < marks.size(); ++k) {
    labelItems_[k]->setText(marks[k].second);
    centres.push_back(bottom->mapToPosition(QPointF(marks[k].first, bottomPane().yAxis()->min())).x());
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
