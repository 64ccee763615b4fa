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

// The whole text stays within reach of the pointer when the line shows only its beginning.
void StatusLine::show(const QString& text) {
  box_->setText(text);
  box_->setToolTip(box_->fontMetrics().horizontalAdvance(text) > box_->contentsRect().width() ? text : QString());
}

QString StatusLine::text() const { return box_->text(); }

}  // namespace velmora4
