// Command1: the window's client area as a bitmap beside the screenshot folder's other files,
// then handed to the converter.
#include "screenshot.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>

#include "form1.h"
#include "output_file.h"

namespace velmora4 {

QString screenshotPath(const QString& imagePath, const QString& inputPath) {
  QString name = inputPath.mid(inputPath.lastIndexOf(QLatin1Char('/')) + 1);
  name.replace(QStringLiteral("kss"), QStringLiteral("bmp"));
  if (!name.endsWith(QStringLiteral(".bmp"))) name += QStringLiteral(".bmp");
  return imagePath + QStringLiteral("velmora4_") + name;
}

QString convertedPath(const QString& bitmapPath) {
  return bitmapPath.left(bitmapPath.size() - 4) + QStringLiteral(".png");
}

QStringList converterArguments(const QString& bitmapPath) {
  return {QStringLiteral("-out"), QStringLiteral("png"), QStringLiteral("-transpcolor"), QStringLiteral("240"),
          QStringLiteral("240"), QStringLiteral("240"), QStringLiteral("-colors"), QStringLiteral("256"),
          QStringLiteral("-quiet"), QStringLiteral("-D"), bitmapPath};
}

bool QtProgramStarter::startDetached(const QString& program, const QStringList& arguments) {
  return QProcess::startDetached(program, arguments);
}

void Form1::Command1_Click() {
  if (decoding_) return;
  // Hiding the focused button would pass the focus on to the status line, which then shows its
  // text selected: the focus waits on the client area meanwhile, so the picture shows the
  // window as the user saw it.
  QWidget* focused = QApplication::focusWidget();
  const bool focusHidden = focused == Command1 || focused == Check1;
  if (focusHidden) centralWidget()->setFocus(Qt::OtherFocusReason);
  Check1->hide();
  Command1->hide();
  QCoreApplication::processEvents();  // repaint without the two controls
  const QImage picture = centralWidget()->grab().toImage().convertToFormat(QImage::Format_RGB888);

  const QString bitmap = screenshotPath(imagePath, QFile::decodeName(state_.currentInputPath.c_str()));
  QByteArray encoded;
  QBuffer buffer(&encoded);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "BMP");
  const WriteResult written = writeOutputFile(QFile::encodeName(bitmap).toStdString(), [&](std::ostream& out) {
    out.write(encoded.constData(), encoded.size());
  });
  Check1->show();
  Command1->show();
  if (focusHidden) focused->setFocus(Qt::OtherFocusReason);
  if (!written.ok) {
    Text4->setText(QStringLiteral("cannot save ") + QString::fromLocal8Bit(written.error.c_str()));
    return;
  }
  Text4->setText(bitmap + QStringLiteral(" saved"));
  if (!programStarter_->startDetached(kConverterProgram, converterArguments(bitmap))) {
    messageBoxes_->show(this, QStringLiteral("Error"), QStringLiteral("nconvert.exe not found"),
                        MessageIcon::Information);
    return;
  }
  Text4->setText(convertedPath(bitmap) + QStringLiteral(" converted and saved"));
}

}  // namespace velmora4
