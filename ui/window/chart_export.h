// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures without a screen: the chart the window would show for a view (fields, records, axis,
// size) rendered by the window's own chart and caption code, so that one view gives the same
// PNG as the window's Save Chart As. The command line's --export-chart.
#pragma once

#include <QByteArray>
#include <QSize>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "decoder/field_limits.h"
#include "decoder/record_range.h"
#include "decoder/record_table.h"
#include "ui/commands/chart_image_command.h"
#include "ui/window/headless_run.h"

namespace velmora4 {

struct ChartView {
  std::vector<int> fields;             // charted together, as after Ctrl+clicks
  std::optional<RecordRange> records;  // zoomed to these; none: all of the run
  bool timeAxis = false;
  QSize size;                          // the picture's, caption line included
};

inline constexpr int kPictureSideLeast = 100;
inline constexpr int kPictureSideMost = 8000;

// The picture the window saves at its first size: its chart's view under the caption line.
[[nodiscard]] QSize defaultPictureSize();

struct RenderedChart {
  QByteArray bytes;    // empty when nothing was drawn
  std::string error;   // why
  std::vector<std::string> notes;  // drawn, but not quite as asked
};

// Draws `view` of the first `rows` records of `table`, read from `inputs`. No record is the
// shown one: a picture for others has no cursor line.
[[nodiscard]] RenderedChart renderChart(const RecordColumns& table, int rows, const std::vector<std::string>& inputs,
                                        const ChartView& view, const FieldLimits& limits, ChartImageFormat format);

// --export-chart: decodes the logs as one run (in the window's order), draws the view and
// writes it to `out`, its format named by its extension, never over a log or the limits file
// read. Returns the exit status; messages go to `err`. `into`: a run to decode into (a test's,
// whose table is made to run out of memory); none, a fresh one.
int exportChart(const std::string& out, std::vector<std::string> logs, const std::optional<std::string>& limitsFile,
                const ChartView& view, const FieldLimits& limits, std::ostream& err, HeadlessRun* into = nullptr);

}  // namespace velmora4
