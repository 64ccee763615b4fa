// SPDX-License-Identifier: GPL-3.0-or-later
// The record view: the scroll bar chooses the record; the value boxes, the counter and the
// source and stamp line show it.
#pragma once

#include <QString>
#include <array>
#include <functional>
#include <optional>

#include "decoder/field_limits.h"
#include "decoder/record_table.h"
#include "run/run_controller.h"

class QLabel;
class QLineEdit;
class QScrollBar;
class QWidget;

namespace velmora4 {

class ValueBoxColours;

class RecordView {
 public:
  struct Widgets {
    std::array<QLineEdit*, kFieldCount> values{};
    QLabel* header = nullptr;      // source and stamp
    QLineEdit* counter = nullptr;  // "#p / N"
    QLineEdit* status = nullptr;   // gives room to a long counter
    QScrollBar* scrollBar = nullptr;
    QLabel* alarmBadge = nullptr;  // beside the counter: the frames with alarms
    QWidget* cancel = nullptr;     // long work's Cancel button, left of the badge while shown
  };

  // Each value box is coloured by the level its value has in `limits`.
  RecordView(const DecodingState& state, RunController& run, const Widgets& widgets, const FieldLimits& limits,
             ValueBoxColours& colours);
  RecordView(const RecordView&) = delete;
  RecordView& operator=(const RecordView&) = delete;

  // The Change of the scroll bar: the run shows the record at its position; the counter, then
  // the record.
  void change();
  // A run starts: the value boxes are emptied.
  void clearValues();
  // The end of a decoded file: the bar reaches the run's last record (a shorter run moves the
  // position down to it); an empty run shows no record.
  void runGrew();
  // A live run grew: the view follows its newest record unless the user scrolled back.
  void followNewest();
  // The new live run's view starts by following.
  void startFollowing();
  // The counter is never clipped: a longer text takes room from the status line to its left.
  // Also after the window changed its size, and when the Cancel button comes or goes.
  void setCounter(const QString& text);
  // The badge beside the counter: how many frames of the run have an alarm, on red when any has;
  // no value hides it (no alarm range, or no record).
  void showAlarms(std::optional<int> framesWithAlarms);
  // Told the record shown after every change (0: none), whatever moved it: the scroll bar,
  // keys, a chart click, the end of a file or the live view.
  void onShown(std::function<void(int recordIndex)> listener) { onShown_ = std::move(listener); }

 private:
  // Writes the value boxes and the header from record n (1..N); other n are ignored.
  void show(int recordIndex);

  const DecodingState& state_;
  RunController& run_;
  Widgets w_;
  const FieldLimits& limits_;
  ValueBoxColours& colours_;
  std::function<void(int)> onShown_;
};

}  // namespace velmora4
