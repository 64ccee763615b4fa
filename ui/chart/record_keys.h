// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard on the chart and the record scroll bar: Left and Right step one record, Page Up
// and Page Down one screenful of the chart, Home and End go to the first and the last record.
#pragma once

#include <QObject>
#include <functional>
#include <optional>

namespace velmora4 {

// The record a key leads to from `current` in a run of `count` records, where the chart shows
// `screenful` records; none for a key that moves nothing.
[[nodiscard]] std::optional<int> recordForKey(int key, int current, int count, int screenful);

// Watches the widgets it is installed on and moves to the record a key leads to.
class RecordKeys final : public QObject {
 public:
  struct Hooks {
    std::function<int()> current;    // the shown record, 0 when none
    std::function<int()> count;      // records of the run
    std::function<int()> screenful;  // records the chart shows
    std::function<void(int)> go;     // shows a record
    std::function<void()> settle;    // ends what is under way first (a chart click not yet taken)
  };
  RecordKeys(Hooks hooks, QObject* parent) : QObject(parent), hooks_(std::move(hooks)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Hooks hooks_;
};

}  // namespace velmora4
