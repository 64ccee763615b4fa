// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/commands/window_output.h"

#include <QBuffer>
#include <QFile>
#include <QLocale>

#include "io/input_file.h"
#include "io/output_file.h"

namespace velmora4 {

// QLocale() is the default locale at the time of the call.
std::string decimalSeparator() { return QString(QLocale().decimalPoint()).toStdString(); }

// A refusal for a run input outranks any write error; `failed` is put before `error`, which
// already names the path.
QString OutputOutcome::problem(const QString& failed) const {
  if (!input.isEmpty()) return QStringLiteral("would overwrite the input ") + input;
  return failed + QLatin1Char(' ') + error;
}

OutputOutcome writeWindowOutput(const std::string& path, const std::vector<std::string>& runInputs,
                                const std::function<bool(std::ostream&)>& fill) {
  OutputOutcome outcome;
  // Checked before any file is opened, so a path naming an input is never opened for writing.
  if (const auto input = inputNamedBy(path, runInputs)) {
    // The standard-input name is no path the user chose, so words stand in its place.
    outcome.input = *input == kStandardInputName ? QStringLiteral("read as standard input") : QFile::decodeName(input->c_str());
    return outcome;
  }
  // Opening a FIFO, or writing to a pipe or device, could wait for its other end and freeze the window.
  OutputFile file(path, OutputFile::Mode::Replace, OutputFile::Targets::RegularOnly);
  // When opening failed, `fill` is skipped and the commit's result decides the outcome.
  if (file.isOpen() && !fill(file.stream())) {
    outcome.stopped = true;
    return outcome;  // the file's destructor removes what was written so far
  }
  // Only a successful commit sets `written`; its error text is in the local 8-bit encoding.
  const WriteResult written = file.commit();
  outcome.written = written.ok;
  if (!written.ok) outcome.error = QString::fromLocal8Bit(written.error.c_str());
  return outcome;
}

OutputOutcome writeImageOutput(const QString& path, const std::vector<std::string>& runInputs,
                               const QByteArray& encoded) {
  // Checked first, so a failed encoding never opens the file.
  if (encoded.isEmpty()) return {false, {}, path + QStringLiteral(": the picture could not be encoded")};
  return writeWindowOutput(QFile::encodeName(path).toStdString(), runInputs,
                           [&](std::ostream& out) {
                             out.write(encoded.constData(), encoded.size());
                             return true;  // a failed write is told by the commit
                           });
}

// The buffer writes into `bytes`; a failed save returns an empty array, which writeImageOutput
// reads as an encoder failure.
QByteArray encodedImage(const QImage& picture, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!picture.save(&buffer, format)) return {};
  return bytes;
}

// problem() is called with its default, so a write error reads "cannot write <path>: <reason>".
QString exportStatus(const OutputOutcome& outcome, const QString& path) {
  return outcome.written ? path + QStringLiteral(" has been written") : outcome.problem();
}

}  // namespace velmora4
