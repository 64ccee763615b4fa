// SPDX-License-Identifier: GPL-3.0-or-later
// Long work in the window (writing a long run's CSV file; decoding one): while it runs, the
// window keeps answering, the status line tells how far it has come, and a Cancel button at
// the right end of the status line's row, or the Esc key, stops it. The button is there only
// then, so the window's layout is otherwise as it always is.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <functional>

class QLineEdit;
class QPushButton;

namespace velmora4 {

class StatusLine;

// Pending events are processed at most this often while the window works.
inline constexpr int kYieldIntervalMs = 20;

class LongWork final : public QObject {
 public:
  // The button stands in the row of `statusBox`, in its parent, as tall as the status line;
  // who lays that row out places it.
  LongWork(QLineEdit* statusBox, StatusLine& status);
  LongWork(const LongWork&) = delete;
  LongWork& operator=(const LongWork&) = delete;
  ~LongWork() override;

  // `onCancel` is called, once, when the user cancels; the work itself decides when it ends.
  void beginLongWork(std::function<void()> onCancel);
  void endLongWork();
  [[nodiscard]] bool running() const { return running_; }
  // The Cancel button, for the bottom bar's layout to place; told after it comes and goes.
  [[nodiscard]] QPushButton* button() const { return button_; }
  std::function<void()> onButtonShownOrHidden;
  // Between two steps of the work: shows `progressText` at most every 100 ms (the first at
  // once) and processes pending events at most every 20 ms.
  void step(const QString& progressText);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void cancel();

  QLineEdit* statusBox_;
  StatusLine& status_;
  QPushButton* button_;
  std::function<void()> onCancel_;
  bool running_ = false;
  QElapsedTimer sinceShown_;
  QElapsedTimer sinceYield_;
};

}  // namespace velmora4
