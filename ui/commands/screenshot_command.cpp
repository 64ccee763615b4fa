// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/commands/screenshot_command.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QPixmap>
#include <QPushButton>

#include "io/process.h"
#include "ui/commands/dialogs.h"
#include "ui/commands/screenshot.h"
#include "ui/commands/window_output.h"

namespace velmora4 {

ScreenshotCommand::ScreenshotCommand(const Widgets& widgets, ProgramStarter& starter, MessageBoxes& messageBoxes,
                                     std::function<std::vector<std::string>()> runInputs, StatusWriter tell)
    : w_(widgets),
      starter_(starter),
      messageBoxes_(messageBoxes),
      runInputs_(std::move(runInputs)),
      tell_(std::move(tell)) {}

void ScreenshotCommand::take(const QString& imagePath, const QString& inputPath) {
  // Hiding the focused button would pass the focus on to the status line, which then shows its
  // text selected: the focus waits on the client area meanwhile, so the picture shows the
  // window as the user saw it.
  QWidget* focused = QApplication::focusWidget();
  const bool focusHidden = focused == w_.button || focused == w_.barStyle;
  if (focusHidden) w_.client->setFocus(Qt::OtherFocusReason);
  w_.barStyle->hide();
  w_.button->hide();
  QCoreApplication::processEvents();  // repaint without the two controls
  const QImage picture = w_.client->grab().toImage().convertToFormat(QImage::Format_RGB888);

  const QString bitmap = screenshotPath(imagePath, inputPath);
  const std::vector<std::string> inputs = runInputs_();
  const OutputOutcome written = writeImageOutput(bitmap, inputs, encodedImage(picture, "BMP"));
  w_.barStyle->show();
  w_.button->show();
  if (focusHidden) focused->setFocus(Qt::OtherFocusReason);
  if (!written.written) {
    tell_(written.problem(QStringLiteral("cannot save")));
    return;
  }
  tell_(bitmap + QStringLiteral(" saved"));
  if (starter_.startDetached(kConverterProgram, converterArguments(bitmap))) {
    tell_(convertedPath(bitmap) + QStringLiteral(" converted and saved"));
    return;
  }
  // Without the converter the picture is not lost: Qt writes the PNG itself (full colour, where
  // the converter would have reduced it to 256).
  const QString png = convertedPath(bitmap);
  const OutputOutcome pngWritten = writeImageOutput(png, inputs, encodedImage(picture, "PNG"));
  const QString notFound = kConverterProgram + QString::fromLatin1(executableSuffix()) + QStringLiteral(" not found");
  tell_(bitmap + QStringLiteral(" saved; ") + notFound + QStringLiteral(", ") +
        (pngWritten.written ? png + QStringLiteral(" written with the built-in writer") : pngWritten.problem()));
  // A box at every click would hold up a user who takes many pictures without the converter:
  // once a session, then the status line alone.
  if (converterMissingTold_) return;
  converterMissingTold_ = true;
  messageBoxes_.show(w_.client->window(), QStringLiteral("Error"), notFound, MessageIcon::Information);
}

}  // namespace velmora4
