#include "ui/screenshot_command.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

#include "report/output_file.h"
#include "ui/dialogs.h"
#include "ui/screenshot.h"

namespace velmora4 {

ScreenshotCommand::ScreenshotCommand(const Widgets& widgets, ProgramStarter& starter, MessageBoxes& messageBoxes)
    : w_(widgets), starter_(starter), messageBoxes_(messageBoxes) {}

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
  QByteArray encoded;
  QBuffer buffer(&encoded);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "BMP");
  const WriteResult written = writeOutputFile(QFile::encodeName(bitmap).toStdString(), [&](std::ostream& out) {
    out.write(encoded.constData(), encoded.size());
  });
  w_.barStyle->show();
  w_.button->show();
  if (focusHidden) focused->setFocus(Qt::OtherFocusReason);
  if (!written.ok) {
    w_.status->setText(QStringLiteral("cannot save ") + QString::fromLocal8Bit(written.error.c_str()));
    return;
  }
  w_.status->setText(bitmap + QStringLiteral(" saved"));
  if (!starter_.startDetached(kConverterProgram, converterArguments(bitmap))) {
    messageBoxes_.show(w_.client->window(), QStringLiteral("Error"), QStringLiteral("nconvert.exe not found"),
                       MessageIcon::Information);
    return;
  }
  w_.status->setText(convertedPath(bitmap) + QStringLiteral(" converted and saved"));
}

}  // namespace velmora4
