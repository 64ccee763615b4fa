// SPDX-License-Identifier: GPL-3.0-or-later
// How the window writes a file a command asked for: never over a log of the run, always through
// the safe output path of report/, with the outcome in the status line's words.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace velmora4 {

// Where a command tells its outcome: the window's status line.
using StatusWriter = std::function<void(const QString& text)>;

struct OutputOutcome {
  bool written = false;
  QString input;  // the run's log the path names, when refused for it
  QString error;  // "<path>: <reason>", when writing failed
  bool stopped = false;  // the filling stopped on request: nothing written, an earlier file as it was
  // Why nothing was written; `failed` introduces a write error.
  [[nodiscard]] QString problem(const QString& failed = QStringLiteral("cannot write")) const;
};

// Writes `path` (a file name as bytes) with what `fill` puts into the stream, unless it names
// one of `runInputs`. A fill that returns false stopped: its file is discarded, never put in place.
[[nodiscard]] OutputOutcome writeWindowOutput(const std::string& path, const std::vector<std::string>& runInputs,
                                              const std::function<bool(std::ostream&)>& fill);
// The same for a picture encoded beforehand; no bytes mean the encoder failed, and say so.
[[nodiscard]] OutputOutcome writeImageOutput(const QString& path, const std::vector<std::string>& runInputs,
                                             const QByteArray& encoded);

// The picture in an image file format Qt writes ("PNG", "BMP"); empty when it cannot.
[[nodiscard]] QByteArray encodedImage(const QImage& picture, const char* format);

// The decimal separator of the user's locale, as the window writes numbers.
[[nodiscard]] std::string decimalSeparator();

// "<path> has been written", or why it was not.
[[nodiscard]] QString exportStatus(const OutputOutcome& outcome, const QString& path);

}  // namespace velmora4
