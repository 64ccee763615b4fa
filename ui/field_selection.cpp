// Field selection: the frame caption, the highlight of the selected value box, and the chart
// of that field over every record of the run.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "field_chart.h"
#include "form1.h"
#include "value_text.h"
#include "view_texts.h"

namespace velmora4 {
namespace {

// White for the other boxes, pale yellow for the selected one.
const QColor kNotSelected(0xFF, 0xFF, 0xFF);
const QColor kSelected(0xFF, 0xFF, 0xC0);

// Base is the palette role behind a line edit's text.
void setBoxColour(QLineEdit* box, const QColor& colour) {
  QPalette p = box->palette();
  p.setColor(QPalette::Base, colour);
  box->setPalette(p);
}

}  // namespace

void Form1::Option1_Click(int index) {
  // An index out of range changes nothing, not even the caption.
  if (index < 0 || index >= kFieldCount) return;
  const auto i = static_cast<std::size_t>(index);
  Frame1->setTitle(frameCaption(Option1[i]->text(), Label2[i]->text()));
  // Every other box loses its highlight and its option its check; option i's own check is left to
  // the caller.
  for (std::size_t j = 0; j < kFieldCount; ++j) {
    if (j == i) continue;
    setBoxColour(Text1[j], kNotSelected);
    Option1[j]->setChecked(false);
  }
  setBoxColour(Text1[i], kSelected);
  ShowFieldChart(index);
}

void Form1::ShowFieldChart(int field) {
  // Checked: bars with pen width 1; unchecked: a line with pen width 100.
  if (Check1->isChecked()) {
    MSChart1->setChartType(FieldChart::kBarChart);
    MSChart1->setPenWidth(1);
  } else {
    MSChart1->setChartType(FieldChart::kLineChart);
    MSChart1->setPenWidth(100);
  }
  // At most kRecordCapacity rows, so a run with more records charts only the first
  // kRecordCapacity; r counts from 1, as record() does.
  const int rows = std::min(state_.recordCount, kRecordCapacity);
  MSChart1->setRowCount(rows);
  const auto f = static_cast<std::size_t>(field);
  for (int r = 1; r <= rows; ++r) {
    const TelemetryRecord& record = state_.record(r);
    MSChart1->setRow(r);
    MSChart1->setColumn(1);
    MSChart1->setData(record.values[f]);
    MSChart1->setRowLabel(rowLabel(QString::fromLatin1(record.stamp), r));
  }
  // Drawn once, after every row is set.
  MSChart1->refresh();
}

}  // namespace velmora4
