// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chart/record_keys.h"

#include <QKeyEvent>
#include <QWidget>
#include <algorithm>

namespace velmora4 {

std::optional<int> recordForKey(int key, int current, int count, int screenful) {
  // An empty run has no target for any key, Home and End included.
  if (count < 1) return std::nullopt;
  // A screenful under one record still pages by one.
  const int page = std::max(screenful, 1);
  int target = current;
  switch (key) {
    case Qt::Key_Left: target = current - 1; break;
    case Qt::Key_Right: target = current + 1; break;
    case Qt::Key_PageUp: target = current - page; break;  // towards the run's start, as in a list
    case Qt::Key_PageDown: target = current + page; break;
    case Qt::Key_Home: target = 1; break;
    case Qt::Key_End: target = count; break;
    default: return std::nullopt;
  }
  // Every target is clamped into 1..count, e.g. current 3 with a page of 10: Page Up gives -7,
  // clamped to 1; with no record shown (current 0), Right gives 1.
  return std::clamp(target, 1, count);
}

bool RecordKeys::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  // Returning false hands the key on to the watched widget, so modified keys stay free for its
  // shortcuts.
  if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  const auto* widget = qobject_cast<QWidget*>(watched);
  // A disabled widget keeps its keys.
  if (widget != nullptr && !widget->isEnabled()) return false;
  // Runs before `current` is read, so a chart click still waiting is taken first and the step
  // starts from the record it picked.
  if (hooks_.settle) hooks_.settle();
  const std::optional<int> target = recordForKey(key->key(), hooks_.current(), hooks_.count(), hooks_.screenful());
  if (!target) return false;
  hooks_.go(*target);
  return true;  // the scroll bar's own page keys would step by its page of one record
}

}  // namespace velmora4
