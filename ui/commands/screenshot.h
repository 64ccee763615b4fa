// SPDX-License-Identifier: GPL-3.0-or-later
// The screenshot: names of the bitmap and the converted picture, and the seam over starting
// the converter.
#pragma once

#include <QString>
#include <QStringList>

namespace velmora4 {

// imagePath + "velmora4_" + the input's file name with "kss" turned into "bmp", always ending
// in ".bmp". Only the file name is changed, never the folders.
[[nodiscard]] QString screenshotPath(const QString& imagePath, const QString& inputPath);
// The bitmap path with its final ".bmp" turned into ".png".
[[nodiscard]] QString convertedPath(const QString& bitmapPath);

inline const QString kConverterProgram = QStringLiteral("nconvert");
// The converter's arguments: fixed options, then the bitmap path as one argument.
[[nodiscard]] QStringList converterArguments(const QString& bitmapPath);

class ProgramStarter {
 public:
  virtual ~ProgramStarter() = default;
  // Starts the program without a shell and without waiting; false when it cannot be started.
  virtual bool startDetached(const QString& program, const QStringList& arguments) = 0;
};

class QtProgramStarter final : public ProgramStarter {
 public:
  bool startDetached(const QString& program, const QStringList& arguments) override;
};

}  // namespace velmora4
