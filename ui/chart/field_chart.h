// SPDX-License-Identifier: GPL-3.0-or-later
// The chart of up to six fields over all records, on Qt Charts. It takes what a chart control
// is handed (type, rows, row labels, pen width) and draws once when refresh() is called: bars
// as one area under a step outline, or a line, reduced to the plot's pixel columns so that any
// number of rows draws in milliseconds. Fields of one unit share a pane; each other unit gets a
// pane of its own, stacked below, all on one x axis whose plot areas line up to the pixel. The
// x axis counts rows, or, switched to time, shows UTC time from the rows' stamps.
#pragma once

#include <QChartView>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <memory>
#include <vector>

#include "ui/chart/chart_limits.h"
#include "ui/chart/chart_scale.h"
#include "ui/chart/chart_series.h"
#include "ui/chart/time_axis.h"

class QAction;
class QGraphicsSimpleTextItem;
class QLineSeries;
class QMenu;

namespace velmora4 {

class ChartPane;

// A charted field: its values, its limits, and how it is named and shown.
struct ChartedField {
  ChartSeries series;
  FieldLimit limit;
  QString name;                                // in the legend and the hover read-out
  QString unit;                                // fields of one unit share a pane
  bool ownPane = false;                        // states (ON/OFF): together their lines hide each other
  std::function<QString(double)> valueText;    // as its value box shows it; none: a plain number
};

// The frames the chart shows: on the record axis one run of record numbers; on the time axis
// those whose times are in view, which are a run per log where logs overlap in time, with the
// instants (UTC milliseconds) of the earliest and the latest of them.
struct ShownFrames {
  std::vector<RowRange> runs;  // in record order, none empty
  int count = 0;
  std::optional<std::pair<std::int64_t, std::int64_t>> timesMs;
};

// Whether two neighbouring x axis labels read the same.
[[nodiscard]] bool labelsRepeat(const std::vector<std::pair<double, QString>>& marks);

// The pane of each field: fields of one unit share one, in the order their units first come;
// a field marked in `ownPane` (missing: none) has one of its own.
[[nodiscard]] std::vector<int> panesByUnit(const std::vector<QString>& units, const std::vector<bool>& ownPane = {});

// Where the panes' plot areas go when each is laid out on its own: the same left and right
// edges for all, the innermost of theirs, so that one x is one time in every pane.
[[nodiscard]] std::vector<QRectF> alignedPlotAreas(const std::vector<QRectF>& ownAreas);

class FieldChart final : public QChartView {
 public:
  static constexpr int kBarChart = 1;
  static constexpr int kLineChart = 3;
  static constexpr int kMostFields = 6;

  explicit FieldChart(QWidget* parent = nullptr);
  ~FieldChart() override;

  void setChartType(int type);
  void setPenWidth(float width);
  // Row r's label on the record axis, asked for only when the axis shows it; with seconds when
  // the labels would repeat otherwise.
  using RowLabel = std::function<QString(int row, bool withSeconds)>;
  // The fields, all of one row count. What the series read must outlive the fill. Beyond
  // kMostFields are left out.
  void setFields(std::vector<ChartedField> fields, RowLabel label);
  // One field without a name: row r (1-based) has series.value(r).
  void setRows(const ChartSeries& series, RowLabel label);
  // The first field's warning and alarm ranges, drawn from the next refresh() on.
  void setLimits(const FieldLimit& limit);
  [[nodiscard]] int fieldCount() const { return static_cast<int>(fields_.size()); }
  [[nodiscard]] int paneCount() const { return paneCount_; }
  // Pane p's plot area in the viewport's pixels, and its legend texts.
  [[nodiscard]] QRectF plotAreaOf(int pane) const;
  [[nodiscard]] QStringList legendOf(int pane) const;
  [[nodiscard]] QRectF legendPlaceOf(int pane) const;  // in the viewport's pixels
  // Pane p's y axis: its ends and its number of labels.
  struct YAxisShown {
    double lo;
    double hi;
    int labels;
    bool operator==(const YAxisShown&) const = default;
  };
  [[nodiscard]] YAxisShown yAxisOf(int pane) const;
  // Field k's values, and whether it is drawn as bars.
  [[nodiscard]] double value(int field, int row) const { return fields_[static_cast<std::size_t>(field)].series.value(row); }
  [[nodiscard]] bool drawnAsBars(int field) const;
  // Draws what was handed over since the last refresh, over all rows.
  void refresh();

  // The time axis switch (its menu action's state); it takes effect at the next refresh(), when
  // setTimes() has given the rows times. Without them the rows stay the x axis.
  void setTimeAxis(bool on);
  [[nodiscard]] bool timeAxis() const { return timeAxisOn_; }
  [[nodiscard]] bool timeAxisShown() const;
  // The rows' places in time, for this fill; setRows() drops them.
  void setTimes(std::shared_ptr<const TimeAxis> times);
  [[nodiscard]] QAction* timeAxisAction() const { return timeAxisAction_; }

  // Exploring: the wheel zooms around the pointer, dragging pans, a double click shows all
  // rows again, hovering tells the row, and a click picks it. Rows on either axis: on the time
  // axis, panBy() moves by the typical spacing of rows, and visibleRows() spans the rows whose
  // times are in view (first - 0.5, last + 0.5; empty when none is), and where logs overlap
  // also rows whose times are not: shownFrames() tells which are.
  void zoomBy(double factor, double anchorRow);
  void panBy(double rows);
  void showAllRows();
  // Zoomed to rows first..last (a pass, say), on either axis.
  void showRows(int first, int last);
  [[nodiscard]] std::pair<double, double> visibleRows() const;
  [[nodiscard]] int rowAt(const QPoint& viewportPos) const;  // 0 when no row is there
  [[nodiscard]] QString hoverText(int row) const;
  std::function<void(int row)> onRowClicked;  // a double-click interval after the click
  void takePendingClick();  // a click still waiting is taken now
  // After every change of the rows in view: a fill, a zoom, a pan.
  std::function<void()> onViewChanged;

  // The shown record, marked by a vertical line; the view moves along when it leaves it.
  void setCursorRow(int row);
  [[nodiscard]] int cursorRow() const { return cursorRow_; }
  // Leaves the line out (a picture for others), or draws it again where it belongs.
  void hideCursorLine(bool hidden);
  // Whether the line is drawn now, and at which x in the chart's scene.
  [[nodiscard]] bool cursorShown() const;
  [[nodiscard]] double cursorX() const;
  // From the first to the last row in view.
  [[nodiscard]] RowRange shownRows() const;
  [[nodiscard]] ShownFrames shownFrames() const;
  std::function<QString(int row)> rowStamp;  // the full stamp of a row, for hovering

  // The right-click menu, built anew from the chart's actions; the caller deletes it (else the
  // chart does, at its end).
  [[nodiscard]] QMenu* contextMenu();
  [[nodiscard]] QAction* saveChartAsAction() const { return saveChartAs_; }

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  // Over the data the hover read-out stays; the chart's own tooltip is for the rest.
  bool viewportEvent(QEvent* event) override;

 public:

  [[nodiscard]] int chartType() const { return chartType_; }
  [[nodiscard]] float penWidth() const { return penWidth_; }
  [[nodiscard]] int rowCount() const { return fields_.empty() ? 0 : fields_.front().series.rows(); }
  [[nodiscard]] double value(int row) const { return fields_.empty() ? 0 : value(0, row); }
  [[nodiscard]] QString rowLabel(int row) const;
  // The x axis labels shown now, left to right.
  [[nodiscard]] QStringList axisLabels() const;
  [[nodiscard]] QLineSeries* lineSeries() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void redrawSeries();
  // Stacks the panes in the view and lines up their plot areas; redraws when asked to and the
  // plots' width changed.
  void layoutPanes(bool redraw);
  // The pane under a point of the viewport, or none.
  [[nodiscard]] const ChartPane* paneAt(const QPoint& viewportPos) const;
  [[nodiscard]] ChartPane& pane(int p) const { return *panes_[static_cast<std::size_t>(p)]; }
  [[nodiscard]] ChartPane& bottomPane() const { return pane(paneCount_ - 1); }
  void placeCursor();
  // Where a row lies on the x axis: its number, or its time.
  [[nodiscard]] double rowX(int row) const;
  [[nodiscard]] bool rowInView(int row) const;
  void clearSeries();
  void placeAxisLabels();
  void applyView();
  // The view in the x axis's units (rows, or seconds of the time axis).
  void zoomAround(double factor, double anchorX);
  void panAlong(double dx);
  [[nodiscard]] RowSpan fullView() const;
  // The x axis labels: where each goes and its text.
  [[nodiscard]] std::vector<std::pair<double, QString>> axisMarks() const;
  [[nodiscard]] std::vector<std::pair<double, QString>> timeMarks() const;

  int chartType_ = kBarChart;
  float penWidth_ = 1;
  std::vector<ChartedField> fields_;
  std::vector<int> paneOf_;     // each field's pane
  std::vector<int> indexInPane_;  // and its place there
  RowLabel labelOf_;   // asked for when shown
  std::vector<int> labelRows_;

  QChart* chart_;  // the view's own: the first pane's
  // Made as more are needed and kept; the first paneCount_ are shown.
  std::vector<std::unique_ptr<ChartPane>> panes_;
  int paneCount_ = 1;
  std::vector<QGraphicsSimpleTextItem*> labelItems_;
  int cursorRow_ = 0;
  bool cursorLineHidden_ = false;
  int drawnForWidth_ = -1;
  bool settingAxes_ = false;
  RowSpan view_;
  QPoint pressPos_;
  double pressFrom_ = 0;
  bool dragging_ = false;
  // A click picks its row only once it is clear that no double click follows.
  QTimer* clickTimer_;
  int clickedRow_ = 0;
  bool doubleClicked_ = false;
  QAction* saveChartAs_;
  QAction* timeAxisAction_;
  bool timeAxisOn_ = false;
  std::shared_ptr<const TimeAxis> times_;
  std::vector<std::pair<double, QString>> timeLabels_;
};

}  // namespace velmora4
