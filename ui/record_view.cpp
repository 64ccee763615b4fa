// The record view: the scroll bar chooses the record; the value boxes, the counter and the
// source and stamp line show it.
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QScrollBar>

#include "field_catalogue.h"
#include "form1.h"
#include "value_text.h"
#include "view_texts.h"

namespace velmora4 {

QString Form1::decimalSeparator() const { return QLocale().decimalPoint(); }

void Form1::HScroll1_Change() {
  const int count = state_.recordCount;
  if (count == 0) {  // a run without records shows none
    Text2->setText(counterText(0, 0));
    return;
  }
  const int position = HScroll1->value();
  Text2->setText(counterText(position, count));
  if (position >= 1 && position <= std::min(count, kRecordCapacity)) ShowRecord(position);
}

void Form1::ShowRecord(int recordIndex) {
  if (recordIndex < 1 || recordIndex > std::min(state_.recordCount, kRecordCapacity)) return;
  const TelemetryRecord& r = state_.record(recordIndex);
  const std::string separator = decimalSeparator().toStdString();
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    // An ON/OFF value that is neither leaves its box as it was.
    if (const auto text = valueText(FieldCatalogue[i].kind, r.values[i], separator)) {
      Text1[i]->setText(QString::fromStdString(*text));
    }
  }
  Label1->setText(recordHeader(QString::fromLatin1(r.source), QString::fromLatin1(r.stamp)));
}

}  // namespace velmora4
