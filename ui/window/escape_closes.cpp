// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/window/escape_closes.h"

#include <QKeyEvent>
#include <QWidget>

namespace velmora4 {

EscapeCloses::EscapeCloses(QWidget* window) : QObject(window) { window->installEventFilter(this); }

// A key the focused control ignores goes on to its window, where this sees it.
bool EscapeCloses::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
      static_cast<QWidget*>(watched)->close();
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace velmora4
