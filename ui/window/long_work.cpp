// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/window/long_work.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "ui/window/status_line.h"

namespace velmora4 {
namespace {
// Progress text is shown at most every 100 ms, so a fast loop of steps does not spend its time
// redrawing the status line; pending events have their own, shorter interval.
constexpr int kShowIntervalMs = 100;
constexpr int kButtonWidth = 60;
}  // namespace

LongWork::LongWork(QLineEdit* statusBox, StatusLine& status)
    : statusBox_(statusBox), status_(status), button_(new QPushButton(QStringLiteral("Cancel"), statusBox->parentWidget())) {
  button_->setObjectName(QStringLiteral("CancelLongWork"));
  button_->setFocusPolicy(Qt::NoFocus);  // the focus stays where the user left it
  button_->hide();
  connect(button_, &QPushButton::clicked, this, &LongWork::cancel);
}

LongWork::~LongWork() {
  if (running_) qApp->removeEventFilter(this);
}

void LongWork::beginLongWork(std::function<void()> onCancel) {
  onCancel_ = std::move(onCancel);
  running_ = true;
  const QRect box = statusBox_->geometry();
  // The button takes the right end of the status box: for a box from x 10 to 409 (right() is 409),
  // it spans x 350 to 409, 60 wide and as tall as the box.
  button_->setGeometry(box.right() + 1 - kButtonWidth, box.y(), kButtonWidth, box.height());
  button_->show();
  if (onButtonShownOrHidden) onButtonShownOrHidden();  // beside the status line, not over it
  // Both timers are made invalid so that the first step() after a begin shows its text and
  // processes events at once.
  sinceShown_.invalidate();
  sinceYield_.invalidate();
  qApp->installEventFilter(this);  // Esc, wherever the focus is in the window
}

void LongWork::endLongWork() {
  if (!running_) return;
  running_ = false;
  onCancel_ = nullptr;
  qApp->removeEventFilter(this);
  button_->hide();
  if (onButtonShownOrHidden) onButtonShownOrHidden();  // the status line takes its room back
}

void LongWork::step(const QString& progressText) {
  if (!sinceShown_.isValid() || sinceShown_.elapsed() >= kShowIntervalMs) {
    status_.show(progressText);
    sinceShown_.start();
  }
  // Processing events here is what lets a click on Cancel or an Esc press arrive, so the cancel
  // callback may run from inside step().
  if (!sinceYield_.isValid() || sinceYield_.elapsed() >= kYieldIntervalMs) {
    QCoreApplication::processEvents();
    sinceYield_.start();
  }
}

bool LongWork::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // Only an Esc aimed at a widget in the status box's window cancels, and it is then swallowed;
    // Esc in other windows goes on as usual.
    if (widget && widget->window() == statusBox_->window()) {
      cancel();
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

void LongWork::cancel() {
  if (!onCancel_) return;
  // The callback is taken out and cleared before it runs, so a second click or Esc, even one
  // arriving while it runs, finds nothing to call: it runs at most once per begin.
  const std::function<void()> onCancel = std::move(onCancel_);
  onCancel_ = nullptr;
  onCancel();
}

}  // namespace velmora4
