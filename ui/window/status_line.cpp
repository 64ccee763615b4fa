// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/window/status_line.h"

#include <QLineEdit>
#include <QPalette>

namespace velmora4 {

StatusLine::StatusLine(QLineEdit* box) : box_(box) {
  QPalette grey = box_->palette();
  grey.setColor(QPalette::Text, QColor(0x80, 0x80, 0x80));
  box_->setPalette(grey);
  // A text longer than the line shows its beginning, where it says what happened.
  // (Setting a text, even the same one again, puts the cursor at its end.)
  QObject::connect(box_, &QLineEdit::cursorPositionChanged, box_, [box = box_](int, int now) {
    if (now != 0 && !box->hasFocus()) box->setCursorPosition(0);
  });
}

void StatusLine::show(const QString& text) {
  hinting_ = false;
  text_ = text;
  write();
}

void StatusLine::showHint(const QString& hint) {
  if (!hinting_) covered_ = text_;
  hinting_ = true;
  text_ = hint;
  write();
}

void StatusLine::dropHint() {
  if (!hinting_) return;
  show(covered_);
}

void StatusLine::keepNote(const QString& note) {
  notes_.push_back(note);
  write();
}

void StatusLine::dropNotes() {
  if (notes_.isEmpty()) return;
  notes_.clear();
  write();
}

// The whole text is the tip, whatever the line's width: the window may be resized at any time,
// and a tip that is always there is one a user learns to look for.
void StatusLine::write() {
  QString shown = notes_.join(QStringLiteral("; "));
  if (!shown.isEmpty() && !text_.isEmpty()) shown += QStringLiteral(" \u2014 ");
  shown += text_;
  box_->setText(shown);
  box_->setToolTip(shown);
}

}  // namespace velmora4
