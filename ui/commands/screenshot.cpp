// SPDX-License-Identifier: GPL-3.0-or-later
// The screenshot's names and the start of the converter.
#include "ui/commands/screenshot.h"

#include <QProcess>

namespace velmora4 {

// The name is the text after the last '/', or the whole path when there is none, and every "kss"
// in it becomes "bmp", not only an extension: "pass.kss" gives "velmora4_pass.bmp", "pass.txt"
// gives "velmora4_pass.txt.bmp". imagePath is joined as it stands.
QString screenshotPath(const QString& imagePath, const QString& inputPath) {
  QString name = inputPath.mid(inputPath.lastIndexOf(QLatin1Char('/')) + 1);
  name.replace(QStringLiteral("kss"), QStringLiteral("bmp"));
  if (!name.endsWith(QStringLiteral(".bmp"))) name += QStringLiteral(".bmp");
  return imagePath + QStringLiteral("velmora4_") + name;
}

// Drops the last four characters, which screenshotPath always makes ".bmp".
QString convertedPath(const QString& bitmapPath) {
  return bitmapPath.left(bitmapPath.size() - 4) + QStringLiteral(".png");
}

// The bitmap path stays one list element, so spaces in it need no quoting.
QStringList converterArguments(const QString& bitmapPath) {
  return {QStringLiteral("-out"), QStringLiteral("png"), QStringLiteral("-transpcolor"), QStringLiteral("240"),
          QStringLiteral("240"), QStringLiteral("240"), QStringLiteral("-colors"), QStringLiteral("256"),
          QStringLiteral("-quiet"), QStringLiteral("-D"), bitmapPath};
}

bool QtProgramStarter::startDetached(const QString& program, const QStringList& arguments) {
  return QProcess::startDetached(program, arguments);
}

}  // namespace velmora4
