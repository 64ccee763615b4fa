// Field selection: the frame caption, the highlight of the selected value box, and the chart
// of that field over every record of the run.
#pragma once

#include <array>
#include <memory>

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

  // The Click of a field's option button: caption, highlight, chart.
  void select(int index);
  // Fills the chart with the field's value of every record, in the style the box asks for.
  void fillChart(int field);
  // Minimum, mean and maximum (or counts) of the charted field over the frames in view.
  void showStatistics();
  void placeStatistics();
  // The field whose option button is on; -1 before any.
  [[nodiscard]] int selected() const;
  // A new run begins: the rows' times read so far are of the old one.
  void forgetTimes();
  // Places the rows shown on the time axis now, so that switching to it later only redraws:
  // at the end of each file, not on every refresh while records come.
  void prepareTimes();

 private:
  const DecodingState& state_;
  const RunController& run_;
  Widgets w_;
  int charted_ = -1;
  const FieldLimits& limits_;
  ValueBoxColours& colours_;
  // The rows' times for the chart's time axis, placed once per run and length, and each stamp
  // read once per run: records only grow within a run.
  std::shared_ptr<const TimeAxis> times_;
  std::size_t timesRows_ = 0;
};

}  // namespace velmora4
