// SPDX-License-Identifier: GPL-3.0-or-later
// Save Chart As…: the chart as the user sees it, zoomed range and size included, as a PNG
// picture or an SVG drawing; the outcome goes to the status line.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "ui/commands/chart_caption.h"
#include "ui/commands/window_output.h"

namespace velmora4 {

class FieldChart;
class SaveFileDialog;

enum class ChartImageFormat { Png, Svg };

// The dialog's type choices, PNG first.
inline const QStringList kChartImageFilters{QStringLiteral("PNG Image (*.png)"), QStringLiteral("SVG Image (*.svg)")};

struct ChartImageTarget {
  QString path;
  ChartImageFormat format = ChartImageFormat::Png;
  bool operator==(const ChartImageTarget&) const = default;
};

// What a dialog answer writes: a name ending in .png or .svg (any case) says the format
// itself; any other name takes the chosen filter's format, and its extension is added.
[[nodiscard]] ChartImageTarget chartImageTarget(const QString& chosen, const QString& filter);

// The height of the caption line above the chart in a saved picture.
inline constexpr int kChartCaptionHeight = 20;

// The chart's pixels as shown (its view, without the frame around it), under its caption line.
[[nodiscard]] QImage chartImage(FieldChart& chart, const ChartCaption& caption);
// The same as a PNG file's bytes.
[[nodiscard]] QByteArray chartPng(FieldChart& chart, const ChartCaption& caption);
// The same drawn as an SVG file of that size, titled with the caption's fields.
[[nodiscard]] QByteArray chartSvg(FieldChart& chart, const ChartCaption& caption);

class ChartImageCommand {
 public:
  // `runInputs` names the run's log files, which an image must never replace.
  ChartImageCommand(FieldChart* chart, StatusWriter tell, SaveFileDialog& dialog,
                    std::function<std::vector<std::string>()> runInputs);
  ChartImageCommand(const ChartImageCommand&) = delete;
  ChartImageCommand& operator=(const ChartImageCommand&) = delete;

  // Asks where, offering `suggested`, then writes the chart there under its caption; a
  // cancelled dialog writes nothing and tells nothing.
  void saveAs(const QString& suggested, const ChartCaption& caption);

 private:
  FieldChart* chart_;
  StatusWriter tell_;
  SaveFileDialog& dialog_;
  std::function<std::vector<std::string>()> runInputs_;
};

}  // namespace velmora4
