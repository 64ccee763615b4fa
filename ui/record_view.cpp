// The record view: the scroll bar chooses the record; the value boxes, the counter and the
// source and stamp line show it.
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QScrollBar>

#include "field_catalogue.h"
#include "form1_layout.h"
#include "form1.h"
#include "value_text.h"
#include "view_texts.h"

namespace velmora4 {

QString Form1::decimalSeparator() const { return QLocale().decimalPoint(); }

void Form1::HScroll1_Change() {
  const int count = state_.recordCount;
  if (count == 0) {  // a run without records shows none
    setCounter(counterText(0, 0));
    return;
  }
  const int position = HScroll1->value();
  setCounter(counterText(position, count));
  if (position >= 1 && position <= std::min(count, kRecordCapacity)) ShowRecord(position);
}

// The counter is never clipped: a longer text takes room from the status line to its left.
void Form1::setCounter(const QString& text) {
  Text2->setText(text);
  const int textMargins = 6;  // the box's own inner margins and cursor room
  const CounterPlace place = counterPlace(Text2->fontMetrics().horizontalAdvance(text) + textMargins);
  Text2->setGeometry(place.counterLeft, Text2->y(), place.counterWidth, Text2->height());
  Text4->resize(place.statusWidth, Text4->height());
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
