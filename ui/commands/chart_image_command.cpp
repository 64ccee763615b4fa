// SPDX-License-Identifier: GPL-3.0-or-later
// Both images are made in memory first and written through the same output path as the
// exports, so a failed write never leaves half an image, nor follows a planted link.
#include "ui/commands/chart_image_command.h"

#include <QBuffer>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QSvgGenerator>

#include "ui/commands/dialogs.h"
#include "ui/chart/field_chart.h"
#include "ui/commands/window_output.h"

namespace velmora4 {

ChartImageTarget chartImageTarget(const QString& chosen, const QString& filter) {
  const QString suffix = QFileInfo(chosen).suffix().toLower();
  if (suffix == u"png") return {chosen, ChartImageFormat::Png};
  if (suffix == u"svg") return {chosen, ChartImageFormat::Svg};
  if (filterExtension(filter).toLower() == u"svg") return {chosen + QStringLiteral(".svg"), ChartImageFormat::Svg};
  return {chosen + QStringLiteral(".png"), ChartImageFormat::Png};
}

namespace {

// The caption line, cut with "…" where the picture is too narrow for it.
void drawCaption(QPainter& painter, const FieldChart& chart, const ChartCaption& caption, int width) {
  painter.fillRect(QRect(0, 0, width, kChartCaptionHeight), Qt::white);
  QFont font = chart.font();
  font.setPixelSize(11);
  painter.setFont(font);
  painter.setPen(QColor(40, 40, 40));
  const QRect room(6, 0, width - 12, kChartCaptionHeight);
  painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter,
                   painter.fontMetrics().elidedText(caption.text(), Qt::ElideRight, room.width()));
}

// A picture is for others: the line of the record the window shows is the user's own, and
// left out, so that the window and the command line save the same picture of one view.
class WithoutCursorLine {
 public:
  explicit WithoutCursorLine(FieldChart& chart) : chart_(chart) { chart_.hideCursorLine(true); }
  ~WithoutCursorLine() { chart_.hideCursorLine(false); }
  WithoutCursorLine(const WithoutCursorLine&) = delete;
  WithoutCursorLine& operator=(const WithoutCursorLine&) = delete;

 private:
  FieldChart& chart_;
};

}  // namespace

QImage chartImage(FieldChart& chart, const ChartCaption& caption) {
  const WithoutCursorLine without(chart);
  // Drawn into the picture itself, below the caption: a copy of a large view costs its size again.
  QWidget* view = chart.viewport();
  const qreal ratio = view->devicePixelRatioF();
  QImage image(QSize(view->width(), view->height() + kChartCaptionHeight) * ratio, QImage::Format_RGB32);
  image.setDevicePixelRatio(ratio);
  QPainter painter(&image);
  drawCaption(painter, chart, caption, view->width());
  painter.end();
  view->render(&image, QPoint(0, kChartCaptionHeight), QRegion(view->rect()),
               QWidget::DrawWindowBackground | QWidget::DrawChildren);
  return image;
}

QByteArray chartPng(FieldChart& chart, const ChartCaption& caption) {
  return encodedImage(chartImage(chart, caption), "PNG");
}

QByteArray chartSvg(FieldChart& chart, const ChartCaption& caption) {
  const QSize size = chart.viewport()->size() + QSize(0, kChartCaptionHeight);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator generator;
  generator.setOutputDevice(&buffer);
  generator.setSize(size);
  generator.setViewBox(QRect(QPoint(0, 0), size));
  // The screen's resolution: texts keep their size against the lines, and a viewer that counts
  // 96 pixels to the inch shows the drawing at the chart's size.
  generator.setResolution(chart.logicalDpiX());
  // Written into the file as they are: a log named "a&b<c>.kss" must not break the XML.
  generator.setTitle(caption.fields.toHtmlEscaped());
  generator.setDescription(caption.text().toHtmlEscaped());
  const WithoutCursorLine without(chart);
  QPainter painter;
  if (!painter.begin(&generator)) return {};
  drawCaption(painter, chart, caption, size.width());
  // The view's scene as the viewport shows it, below the caption.
  chart.render(&painter, QRectF(0, kChartCaptionHeight, size.width(), size.height() - kChartCaptionHeight));
  painter.end();
  return bytes;
}

ChartImageCommand::ChartImageCommand(FieldChart* chart, StatusWriter tell, SaveFileDialog& dialog,
                                     std::function<std::vector<std::string>()> runInputs)
    : chart_(chart), tell_(std::move(tell)), dialog_(dialog), runInputs_(std::move(runInputs)) {}

void ChartImageCommand::saveAs(const QString& suggested, const ChartCaption& caption) {
  const SaveDialogAnswer answer = dialog_.chooseFile(chart_->window(), suggested, kChartImageFilters);
  if (answer.path.isEmpty()) return;
  const ChartImageTarget target = chartImageTarget(answer.path, answer.filter);
  // The dialog asked before replacing the name it was given, not the one with the extension
  // added: a file of that name is left alone.
  if (target.path != answer.path && QFileInfo::exists(target.path)) {
    tell_(target.path + QStringLiteral(" exists and is not replaced; choose it by its whole name to replace it"));
    return;
  }
  const QByteArray image =
      target.format == ChartImageFormat::Svg ? chartSvg(*chart_, caption) : chartPng(*chart_, caption);
  tell_(exportStatus(writeImageOutput(target.path, runInputs_(), image), target.path));
}

}  // namespace velmora4
