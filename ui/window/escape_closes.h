// SPDX-License-Identifier: GPL-3.0-or-later
// Esc closes a window of its own beside the main one (the frame view, the passes), as it closes a
// dialog: wherever the focus is in it, once the control with the focus leaves the key unused.
#pragma once

#include <QObject>

class QWidget;

namespace velmora4 {

class EscapeCloses final : public QObject {
 public:
  // Watches `window`, and is owned by it.
  explicit EscapeCloses(QWidget* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace velmora4
