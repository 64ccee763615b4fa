// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/window/chart_export.h"

#include <QFile>
#include <QFileInfo>

#include "decoder/printable.h"
#include "ui/chart/field_chart.h"
#include "ui/commands/chart_caption.h"
#include "ui/commands/window_output.h"
#include "ui/window/field_chart_fill.h"
#include "ui/window/form1_layout.h"
#include "ui/window/headless_run.h"
#include "ui/window/window_font.h"

namespace velmora4 {
namespace {

// The window's chart widget around a view of `viewport` pixels.
void sizeChart(FieldChart& chart, QSize viewport) {
  // The frame lies on both sides, so twice its width is added to each dimension, which leaves the
  // view exactly `viewport`.
  const int frame = 2 * chart.frameWidth();
  chart.resize(viewport + QSize(frame, frame));
}

}  // namespace

QSize defaultPictureSize() {
  FieldChart chart;
  const int frame = 2 * chart.frameWidth();
  // The frame box in pixels minus the chart's own frame gives the view; the caption height is
  // added because a picture size includes the caption line, which renderChart subtracts again
  // before sizing the chart.
  return {twipsToPixels(kChartInFrame.width) - frame, twipsToPixels(kChartInFrame.height) - frame + kChartCaptionHeight};
}

RenderedChart renderChart(const RecordColumns& table, int rows, const std::vector<std::string>& inputs,
                          const ChartView& view, const FieldLimits& limits, ChartImageFormat format) {
  RenderedChart rendered;
  // Checked before any widget is built, so an empty run yields only an error.
  if (rows == 0) {
    rendered.error = "the logs hold no telemetry frame: there is nothing to chart";
    return rendered;
  }
  // Only the start is checked against rows; the end is clipped further down. E.g. with 10 rows,
  // first 12 is an error, while 8 to 20 shows rows 8 to 10.
  if (view.records && view.records->first > static_cast<std::uint64_t>(rows)) {
    rendered.error = "the run has " + std::to_string(rows) + (rows == 1 ? " record" : " records") + ", none from record " +
                     std::to_string(view.records->first) + " on";
    return rendered;
  }
  FieldChart chart;
  chart.setFont(windowFont(11, false));  // the window's, which its chart takes
  sizeChart(chart, view.size - QSize(0, kChartCaptionHeight));
  // The widget is shown but kept off screen, so its layout runs as in the window, with no display
  // needed.
  chart.setAttribute(Qt::WA_DontShowOnScreen);
  chart.show();
  chart.setTimeAxis(view.timeAxis);
  // The time stamps are gathered only when the time axis is asked for; whether the chart can use
  // them is checked next.
  fillFieldChart(chart, table, {view.fields, rows, true, decimalSeparator()}, limits,
                 view.timeAxis ? timeAxisOf(table, rows) : nullptr);
  if (view.timeAxis && !chart.timeAxisShown()) {
    rendered.notes.push_back("no frame of the run has a readable time stamp: the chart keeps record numbers");
  }
  if (view.records) {
    const auto last = std::min<std::uint64_t>(view.records->last, static_cast<std::uint64_t>(rows));
    chart.showRows(static_cast<int>(view.records->first), static_cast<int>(last));
  }
  const ShownFrames shown = chart.shownFrames();
  // An empty view gives an error rather than a blank picture.
  if (shown.count == 0) {
    rendered.error = "no frame is in view";
    return rendered;
  }
  if (view.records && chart.timeAxisShown()) {
    // Logs that overlap in time: the records asked for share their span with others, which
    // the chart shows too, and its caption counts.
    const auto first = static_cast<int>(view.records->first);
    const auto last = static_cast<int>(std::min<std::uint64_t>(view.records->last, static_cast<std::uint64_t>(rows)));
    std::string others;
    for (const RowRange& run : shown.runs) {
      // Each shown run is split into the part before `first` and the part after `last`; e.g. a run
      // 3-12 with records 5-8 asked for gives "3-4, 9-12"; a part of one row prints with no dash.
      for (const RowRange& part : {RowRange{run.first, std::min(run.last, first - 1)}, RowRange{std::max(run.first, last + 1), run.last}}) {
        // A part that lies wholly inside the asked range has last below first and is skipped.
        if (part.last < part.first) continue;
        others += (others.empty() ? "" : ", ") + std::to_string(part.first) +
                  (part.last > part.first ? "-" + std::to_string(part.last) : std::string());
      }
    }
    if (!others.empty()) {
      rendered.notes.push_back("the logs overlap in time: records " + others + " lie in the time of records " +
                               std::to_string(first) + "-" + std::to_string(last) + " and are charted too");
    }
  }
  const ChartCaption caption = chartCaption(table, view.fields, shown, inputs);
  rendered.bytes = format == ChartImageFormat::Svg ? chartSvg(chart, caption) : chartPng(chart, caption);
  // An encoder failure leaves bytes empty; the error goes to run.write with them.
  if (rendered.bytes.isEmpty()) rendered.error = "the picture could not be encoded";
  return rendered;
}

int exportChart(const std::string& out, std::vector<std::string> logs, const std::optional<std::string>& limitsFile,
                const ChartView& view, const FieldLimits& limits, std::ostream& err, HeadlessRun* into) {
  const QString path = QFile::decodeName(out.c_str());
  const QString suffix = QFileInfo(path).suffix().toLower();
  // The suffix is compared in lower case, so OUT.PNG is accepted; it also picks the format further
  // down.
  if (suffix != u"png" && suffix != u"svg") {
    err << "velmora4: " << printable(out) << ": the picture's name must end in .png or .svg\n";
    // Status 2 means wrong arguments; it is returned before any log is read.
    return 2;
  }
  HeadlessRun own;
  // A run passed in is decoded into and keeps the result for the caller; otherwise a local run
  // lives only for this call.
  HeadlessRun& run = into ? *into : own;
  // A failed decode returns 1, the failed-input status.
  if (!run.decode(std::move(logs), limitsFile, err)) return 1;
  const RenderedChart rendered = renderChart(run.state.RecordTable, run.state.recordCount, run.logs, view, limits,
                                             suffix == u"svg" ? ChartImageFormat::Svg : ChartImageFormat::Png);
  // Notes are printed before the write, so they appear even when the write fails.
  for (const std::string& note : rendered.notes) err << "velmora4: " << note << "\n";
  return run.write(out, rendered.bytes, rendered.error, err);
}

}  // namespace velmora4
