// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/window/record_view.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QScrollBar>
#include <algorithm>

#include "decoder/field_catalogue.h"
#include "decoder/value_text.h"
#include "ui/commands/window_output.h"
#include "ui/window/form1_layout.h"
#include "ui/window/value_box_colours.h"
#include "ui/window/view_texts.h"

namespace velmora4 {

namespace {
// A small round-cornered tag: red with white figures while a frame is in alarm, else grey.
QString badgeStyle(bool alarm) {
  return alarm ? QStringLiteral("QLabel { background-color: #d01010; color: white; border-radius: 7px; padding: 0 4px; }")
               : QStringLiteral("QLabel { background-color: #d8d8d8; color: #505050; border-radius: 7px; padding: 0 4px; }");
}
constexpr int kBadgeHeight = 15;
}  // namespace

RecordView::RecordView(const DecodingState& state, RunController& run, const Widgets& widgets,
                       const FieldLimits& limits, ValueBoxColours& colours)
    : state_(state), run_(run), w_(widgets), limits_(limits), colours_(colours) {
  QFont bold = w_.alarmBadge->font();
  bold.setBold(true);
  w_.alarmBadge->setFont(bold);
  w_.alarmBadge->setAlignment(Qt::AlignCenter);
  w_.alarmBadge->hide();
}

void RecordView::showAlarms(std::optional<int> framesWithAlarms) {
  QLabel* badge = w_.alarmBadge;
  badge->setVisible(framesWithAlarms.has_value());
  if (framesWithAlarms) {
    const int n = *framesWithAlarms;
    badge->setText(QString::number(n));
    badge->setStyleSheet(badgeStyle(n > 0));
    badge->setToolTip(n == 0   ? QStringLiteral("no frame of the run has an alarm")
                      : n == 1 ? QStringLiteral("1 frame of the run has an alarm")
                               : QStringLiteral("%1 frames of the run have an alarm").arg(n));
  }
  setCounter(w_.counter->text());
}

void RecordView::change() {
  run_.show(w_.scrollBar->value());
  const int position = run_.shownPosition();
  setCounter(counterText(position, run_.shownCount()));
  if (position > 0) show(position);
  if (onShown_) onShown_(position);
}

// The counter is never clipped: a longer text takes room from the status line to its left.
void RecordView::setCounter(const QString& text) {
  w_.counter->setText(text);
  const int textMargins = 6;  // the box's own inner margins and cursor room
  QLabel* badge = w_.alarmBadge;
  const int badgeWidth =
      badge->isHidden() ? 0 : std::max(kBadgeHeight, badge->fontMetrics().horizontalAdvance(badge->text()) + 8);
  const bool cancelShown = w_.cancel != nullptr && !w_.cancel->isHidden();
  const CounterPlace place = counterPlace(w_.counter->fontMetrics().horizontalAdvance(text) + textMargins,
                                          w_.counter->parentWidget()->width(), badgeWidth,
                                          cancelShown ? w_.cancel->width() : 0);
  w_.counter->setGeometry(place.counterLeft, w_.counter->y(), place.counterWidth, w_.counter->height());
  w_.status->resize(place.statusWidth, w_.status->height());
  if (cancelShown) w_.cancel->move(place.cancelLeft, w_.status->y());
  if (badgeWidth > 0) {
    badge->setGeometry(place.badgeLeft, w_.counter->y() + (w_.counter->height() - kBadgeHeight) / 2, badgeWidth,
                       kBadgeHeight);
    badge->raise();  // over the empty left part of the counter's box
  }
}

void RecordView::show(int recordIndex) {
  if (recordIndex < 1 || recordIndex > run_.shownCount()) return;
  const TelemetryRecord r = state_.record(recordIndex);
  const std::string separator = decimalSeparator();
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    // An ON/OFF value that is neither leaves its box as it was.
    if (const auto text = valueText(FieldCatalogue[i].kind, r.values[i], separator)) {
      QLineEdit* box = w_.values[i];
      const QString shown = QString::fromStdString(*text);
      box->setText(shown);
      // A number wider than its box shows its start, sign and leading digits: its end alone
      // would read as another, plausible number. The tip then gives all of it.
      box->setCursorPosition(0);
      const bool cut = box->fontMetrics().horizontalAdvance(shown) > box->contentsRect().width() - 4;
      const LimitLevel level = limits_.level(i, r.values[i]);
      colours_.setLevel(i, level);
      // Says which range the colour stands for, and the number behind an "n/a".
      if (level != LimitLevel::Normal) {
        box->setToolTip(QString::fromStdString(outOfRangeText(i, r.values[i], limits_[i], level, separator)));
      } else {
        box->setToolTip(cut ? shown + QLatin1Char(' ') + QString::fromUtf8(FieldCatalogue[i].unit) : QString());
      }
    }
  }
  w_.header->setText(recordHeader(QString::fromLatin1(r.source), QString::fromLatin1(r.stamp)));
}

void RecordView::clearValues() {
  for (QLineEdit* box : w_.values) {
    box->clear();
    box->setToolTip(QString());
  }
  colours_.clearLevels();
  if (onShown_) onShown_(0);
}

void RecordView::runGrew() {
  const int count = run_.shownCount();
  if (count == 0) {
    w_.scrollBar->setEnabled(false);
    clearValues();
    w_.header->clear();
    setCounter(counterText(0, 0));
    return;
  }
  w_.scrollBar->setEnabled(true);
  setCounter(counterText(w_.scrollBar->value(), count));
  // A new maximum below the position moves it; the view is refreshed once, by change().
  const QSignalBlocker quiet(w_.scrollBar);
  w_.scrollBar->setMaximum(count);
}

void RecordView::followNewest() {
  const int count = run_.shownCount();
  if (count == 0) return;
  const bool following = !w_.scrollBar->isEnabled() || w_.scrollBar->value() >= w_.scrollBar->maximum();
  {
    const QSignalBlocker quiet(w_.scrollBar);
    w_.scrollBar->setEnabled(true);
    w_.scrollBar->setMaximum(count);
    if (following) w_.scrollBar->setValue(count);
  }
  change();
}

void RecordView::startFollowing() {
  const QSignalBlocker quiet(w_.scrollBar);
  w_.scrollBar->setEnabled(false);
}

}  // namespace velmora4
