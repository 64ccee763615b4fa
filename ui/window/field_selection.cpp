// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/window/field_selection.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <algorithm>

#include "decoder/field_catalogue.h"
#include "decoder/field_names.h"
#include "decoder/value_text.h"
#include "ui/chart/chart_statistics.h"
#include "ui/chart/field_chart.h"
#include "ui/commands/window_output.h"
#include "ui/window/field_chart_fill.h"
#include "ui/window/value_box_colours.h"
#include "ui/window/view_texts.h"

namespace velmora4 {
FieldSelection::FieldSelection(const DecodingState& state, const RunController& run, const Widgets& widgets,
                               const FieldLimits& limits, ValueBoxColours& colours)
    : state_(state), run_(run), w_(widgets), limits_(limits), colours_(colours) {}

void FieldSelection::select(int index) {
  if (index < 0 || index >= kFieldCount) return;
  chart({index});
  if (onChartedChanged) onChartedChanged();
}

FieldSelection::Toggled FieldSelection::toggle(int index) {
  if (index < 0 || index >= kFieldCount) return Toggled::Done;
  std::vector<int> fields = charted_;
  if (fields.size() == 1 && fields.front() == index) {
    showCharted();  // the chart keeps one field at least: the click must not turn its button off
    return Toggled::LastStays;
  }
  if (const auto at = std::find(fields.begin(), fields.end(), index); at != fields.end()) {
    fields.erase(at);
  } else if (fields.size() < static_cast<std::size_t>(FieldChart::kMostFields)) {
    fields.push_back(index);
  } else {
    showCharted();  // the click must not leave its button on
    return Toggled::Full;
  }
  chart(fields);
  if (onChartedChanged) onChartedChanged();
  return Toggled::Done;
}

void FieldSelection::chart(const std::vector<int>& fields) {
  charted_.clear();
  for (const int f : fields) {
    if (f >= 0 && f < kFieldCount && std::find(charted_.begin(), charted_.end(), f) == charted_.end() &&
        charted_.size() < static_cast<std::size_t>(FieldChart::kMostFields)) {
      charted_.push_back(f);
    }
  }
  showCharted();
  fillChart();
}

// The buttons on for the charted fields only, their boxes highlighted, the frame named after them.
void FieldSelection::showCharted() {
  QStringList captions;
  for (std::size_t j = 0; j < kFieldCount; ++j) {
    const bool on = std::find(charted_.begin(), charted_.end(), static_cast<int>(j)) != charted_.end();
    w_.options[j]->setChecked(on);
  }
  for (const int f : charted_) captions.push_back(w_.options[static_cast<std::size_t>(f)]->text().trimmed());
  if (charted_.size() == 1) {
    const auto i = static_cast<std::size_t>(charted_.front());
    w_.frame->setTitle(frameCaption(w_.options[i]->text(), w_.units[i]->text()));
    fieldsTitle_.clear();
  } else {
    fieldsTitle_ = captions.join(QStringLiteral(", "));
    nameFrame();
  }
  std::vector<std::size_t> highlighted;
  for (const int f : charted_) highlighted.push_back(static_cast<std::size_t>(f));
  colours_.select(highlighted);
}

void FieldSelection::fillChart() {
  FieldChart* chart = w_.chart;
  if (chart->timeAxis()) prepareTimes();
  fillFieldChart(*chart, state_.RecordTable, {charted_, run_.shownCount(), w_.barStyle->isChecked(), decimalSeparator()},
                 limits_, chart->timeAxis() ? times_ : nullptr);
}

void FieldSelection::showStatistics() {
  QLabel* label = w_.statistics;
  if (label == nullptr) return;
  const ShownFrames shown = w_.chart->shownFrames();
  // One run is named by its record numbers; the frames of overlapping logs by their times.
  std::string frames;
  if (shown.runs.size() == 1) {
    frames = "#" + std::to_string(shown.runs.front().first);
    if (shown.runs.front().last > shown.runs.front().first) frames += "-" + std::to_string(shown.runs.front().last);
  } else if (shown.timesMs) {
    frames = framesInTimeText(shown.count, shown.timesMs->first, shown.timesMs->second);
  }
  std::string text;
  const bool withinTable = !shown.runs.empty() && shown.runs.back().last <= state_.RecordTable.size();
  for (const int f : withinTable ? charted_ : std::vector<int>{}) {
    const FieldDescriptor& d = FieldCatalogue[static_cast<std::size_t>(f)];
    // A few runs at most (one per overlapping log), each answered from the table's summaries.
    RowTotals totals;
    for (const RowRange& run : shown.runs) addTotals(totals, state_.RecordTable.totals(f, run.first, run.last), f);
    std::string own = statisticsText(totals, d.kind, frames, decimalSeparator());
    if (charted_.size() == 1) {
      text = own;
      break;
    }
    // The frames once, then each field by name.
    if (text.empty()) {
      text = frames + ": ";
    } else {
      text += "  \u00B7  ";
    }
    text += std::string(trimmedCaption(d.caption)) + " " + own.substr(frames.size() + 2);
  }
  label->setToolTip(QString::fromStdString(text));  // the whole line; the label may show it cut
  placeStatistics();
  label->setVisible(!text.empty());
}

// At the right end of the frame's caption line, as wide as its text: the line shows up to it.
// Right of the caption; a line too long for the room left is cut at its end, marked "…".
void FieldSelection::placeStatistics() {
  QLabel* label = w_.statistics;
  if (label == nullptr || w_.frame == nullptr) return;
  nameFrame();
  const QString text = label->toolTip();
  const int captionEnd = 16 + w_.frame->fontMetrics().horizontalAdvance(w_.frame->title());
  const int padding = 6;
  const int room = std::max(0, w_.frame->width() - 8 - captionEnd - 12 - padding);
  const QString shown = label->fontMetrics().elidedText(text, Qt::ElideRight, room);
  label->setText(shown);
  label->resize(label->fontMetrics().horizontalAdvance(shown) + padding, label->height());
  label->move(w_.frame->width() - 8 - label->width(), 0);
}

// Several fields' names leave the statistics at least the frame's right half: the legend
// names each field in full.
void FieldSelection::nameFrame() {
  if (fieldsTitle_.isEmpty()) return;
  w_.frame->setTitle(w_.frame->fontMetrics().elidedText(fieldsTitle_, Qt::ElideRight, w_.frame->width() / 2));
}

void FieldSelection::forgetTimes() { times_.reset(); }

void FieldSelection::prepareTimes() {
  const auto rows = static_cast<std::size_t>(run_.shownCount());
  if (times_ && timesRows_ == rows) return;
  times_ = timeAxisOf(state_.RecordTable, run_.shownCount());
  timesRows_ = rows;
}

}  // namespace velmora4
