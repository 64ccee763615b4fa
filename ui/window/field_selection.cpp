#include "ui/window/field_selection.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

#include "decoder/field_catalogue.h"
#include "ui/chart/chart_statistics.h"
#include "ui/chart/field_chart.h"
#include "ui/commands/window_output.h"
#include "ui/window/value_box_colours.h"
#include "ui/window/view_texts.h"

namespace velmora4 {

FieldSelection::FieldSelection(const DecodingState& state, const RunController& run, const Widgets& widgets,
                               const FieldLimits& limits, ValueBoxColours& colours)
    : state_(state), run_(run), w_(widgets), limits_(limits), colours_(colours) {}

void FieldSelection::select(int index) {
  if (index < 0 || index >= kFieldCount) return;
  const auto i = static_cast<std::size_t>(index);
  w_.frame->setTitle(frameCaption(w_.options[i]->text(), w_.units[i]->text()));
  for (std::size_t j = 0; j < kFieldCount; ++j) {
    if (j != i) w_.options[j]->setChecked(false);
  }
  colours_.select(i);
  fillChart(index);
}

void FieldSelection::fillChart(int field) {
  FieldChart* chart = w_.chart;
  if (w_.barStyle->isChecked()) {
    chart->setChartType(FieldChart::kBarChart);
    chart->setPenWidth(1);
  } else {
    chart->setChartType(FieldChart::kLineChart);
    chart->setPenWidth(100);
  }
  charted_ = field;
  const auto rows = static_cast<std::size_t>(run_.shownCount());
  const RecordColumns& table = state_.RecordTable;
  chart->setRows(ChartSeries(table, field, static_cast<int>(rows)),
                 [&table](int r) { return rowLabel(QString::fromLatin1(table.stamp(r)), r); });
  if (chart->timeAxis()) {
    prepareTimes();
    chart->setTimes(times_);
  }
  chart->setLimits(limits_[static_cast<std::size_t>(field)]);
  chart->refresh();
}

void FieldSelection::showStatistics() {
  QLabel* label = w_.statistics;
  if (label == nullptr) return;
  const RowRange shown = w_.chart->shownRows();
  std::string text;
  if (charted_ >= 0 && shown.last >= shown.first && shown.last <= state_.RecordTable.size()) {
    text = statisticsText(state_.RecordTable.totals(charted_, shown.first, shown.last),
                          FieldCatalogue[static_cast<std::size_t>(charted_)].kind, shown.first, shown.last,
                          decimalSeparator());
  }
  label->setText(QString::fromStdString(text));
  placeStatistics();
  label->setVisible(!text.empty());
}

// At the right end of the frame's caption line, as wide as its text: the line shows up to it.
void FieldSelection::placeStatistics() {
  QLabel* label = w_.statistics;
  if (label == nullptr || w_.frame == nullptr) return;
  const int room = std::max(380, w_.frame->width() - 300);
  label->resize(std::min(label->sizeHint().width(), room), label->height());
  label->move(w_.frame->width() - 8 - label->width(), 0);
}

int FieldSelection::selected() const {
  for (int i = 0; i < kFieldCount; ++i) {
    if (w_.options[static_cast<std::size_t>(i)]->isChecked()) return i;
  }
  return -1;
}

void FieldSelection::forgetTimes() { times_.reset(); }

void FieldSelection::prepareTimes() {
  const auto rows = static_cast<std::size_t>(run_.shownCount());
  if (times_ && timesRows_ == rows) return;
  // Only the stamps of the rows shown: before a new run stores its first record, the table
  // still holds the old run's.
  const RecordColumns& table = state_.RecordTable;
  times_ = std::make_shared<const TimeAxis>(
      TimeAxis::fromStampTimes(table.stamps().times(), table.stampIndices().first(rows)));
  timesRows_ = rows;
}

}  // namespace velmora4
