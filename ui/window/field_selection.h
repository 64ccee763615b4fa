// SPDX-License-Identifier: GPL-3.0-or-later
// Field selection: the frame caption, the highlight of the charted fields' value boxes, and the
// chart of those fields over every record of the run. A click charts one field; a Ctrl+click
// adds one to the chart, up to six, or takes it away.
#pragma once

#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "decoder/field_limits.h"
#include "decoder/record_table.h"
#include "run/run_controller.h"
#include "ui/chart/time_axis.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QRadioButton;

namespace velmora4 {

class FieldChart;
class ValueBoxColours;

class FieldSelection {
 public:
  struct Widgets {
    std::array<QRadioButton*, kFieldCount> options{};
    std::array<QLabel*, kFieldCount> units{};
    QGroupBox* frame = nullptr;
    QCheckBox* barStyle = nullptr;
    FieldChart* chart = nullptr;
    QLabel* statistics = nullptr;  // on the frame's caption line
  };

  // The chart draws the charted field's ranges from `limits`.
  FieldSelection(const DecodingState& state, const RunController& run, const Widgets& widgets,
                 const FieldLimits& limits, ValueBoxColours& colours);
  FieldSelection(const FieldSelection&) = delete;
  FieldSelection& operator=(const FieldSelection&) = delete;

  // The Click of a field's option button: caption, highlight, chart of that field alone.
  void select(int index);
  // The Ctrl+click: the field joins the chart, or leaves it; what came of it.
  enum class Toggled { Done, Full, LastStays };
  Toggled toggle(int index);
  // Charts these fields (the known ones among them, at most six), as after clicks.
  void chart(const std::vector<int>& fields);
  // Fills the chart with the charted fields' values of every record, in the style the box asks for.
  void fillChart();
  [[nodiscard]] const std::vector<int>& charted() const { return charted_; }
  // After each change of the charted fields by the user.
  std::function<void()> onChartedChanged;
  // Minimum, mean and maximum (or counts) of the charted field over the frames in view.
  void showStatistics();
  void placeStatistics();
  // The first charted field; -1 before any.
  [[nodiscard]] int selected() const { return charted_.empty() ? -1 : charted_.front(); }
  // A new run begins: the rows' times read so far are of the old one.
  void forgetTimes();
  // Places the rows shown on the time axis now, so that switching to it later only redraws:
  // at the end of each file, not on every refresh while records come.
  void prepareTimes();

 private:
  void nameFrame();
  const DecodingState& state_;
  const RunController& run_;
  void showCharted();

  Widgets w_;
  std::vector<int> charted_;
  QString fieldsTitle_;  // several fields' names, cut to the room nameFrame() gives them
  const FieldLimits& limits_;
  ValueBoxColours& colours_;
  // The rows' times for the chart's time axis, placed once per run and length, and each stamp
  // read once per run: records only grow within a run.
  std::shared_ptr<const TimeAxis> times_;
  std::size_t timesRows_ = 0;
};

}  // namespace velmora4
