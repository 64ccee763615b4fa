// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/commands/export_commands.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "report/export_naming.h"
#include "report/text_report.h"
#include "run/progress_text.h"
#include "ui/commands/window_output.h"

namespace velmora4 {

// The decoding state and the run are held by reference, so both must outlive these commands.
ExportCommands::ExportCommands(const DecodingState& state, const RunController& run, StatusWriter tell)
    : state_(state), run_(run), tell_(std::move(tell)) {}

// When the run's commands do not allow exports, the export stops without a message; without an
// input file it says so, since the output's path is built from that file's path.
bool ExportCommands::canWrite() {
  if (!run_.commands().exports) return false;
  if (state_.currentInputPath.empty()) {
    tell_(QStringLiteral("no input file"));
    return false;
  }
  return true;
}

void ExportCommands::write(const std::string& extension,
                           const std::function<bool(std::ostream&, const QString& name)>& fill,
                           const QString& writtenNote) {
  if (!canWrite()) return;
  // The path is built from the current input's path and the suffix; the user sees it decoded as a
  // file name.
  const std::string path = exportPathFor(state_.currentInputPath, extension);
  const QString shownPath = QFile::decodeName(path.c_str());
  const QString name = QFileInfo(shownPath).fileName();
  // The run's inputs go to the writer along with the path, and the fill gets the bare file name
  // for its progress text.
  const OutputOutcome outcome =
      writeWindowOutput(path, run_.inputs(), [&](std::ostream& out) { return fill(out, name); });
  // A stopped write is reported as cancelled first; the note is added only after a successful
  // write.
  tell_(outcome.stopped   ? QStringLiteral("writing %1 cancelled").arg(shownPath)
        : outcome.written ? exportStatus(outcome, shownPath) + writtenNote
                          : exportStatus(outcome, shownPath));
}

void ExportCommands::writeCsv(const FieldTexts& captions, const ProgressHook& progress, std::uint64_t framesLeftOut) {
  // The window writes what it holds; the command line writes every frame.
  const QString note = framesLeftOut == 0 ? QString()
                                          : QStringLiteral(": the %1 records kept; %2 frames beyond them are not in it "
                                                           "(velmora4-decode writes every frame)")
                                                .arg(run_.shownCount())
                                                .arg(framesLeftOut);
  // The whole table is one run from record 1; the note says how many frames were left out, and it
  // is empty when none were.
  writeCsvRecords(captions, {{1, run_.shownCount()}}, ".csv", progress, note);
}

void ExportCommands::writeCsv(const FieldTexts& captions, int first, int last, const ProgressHook& progress) {
  if (!canWrite()) return;
  // The range is clamped to the shown records: 0-500 of 300 records writes 1-300, while 400-500
  // leaves last below first.
  first = std::max(first, 1);
  last = std::min(last, run_.shownCount());
  if (last < first) {
    tell_(QStringLiteral("the chart shows no frames"));
    return;
  }
  // The suffix names the range, such as "_1-300.csv".
  writeCsvRecords(captions, {{first, last}}, "_" + std::to_string(first) + "-" + std::to_string(last) + ".csv",
                  progress);
}

void ExportCommands::writeCsv(const FieldTexts& captions, const std::vector<std::pair<int, int>>& runs,
                              std::int64_t earliestMs, std::int64_t latestMs, const ProgressHook& progress) {
  if (!canWrite()) return;
  std::vector<std::pair<int, int>> within;  // kept within the run, as a range is
  // Each run is clipped on its own, and a run wholly outside the records is dropped without a
  // message.
  for (const auto& [first, last] : runs) {
    const int from = std::max(first, 1);
    const int to = std::min(last, run_.shownCount());
    if (to >= from) within.emplace_back(from, to);
  }
  if (within.empty()) {
    tell_(QStringLiteral("the chart shows no frames"));
    return;
  }
  // The file is named by the time span from the earliest to the latest record, since several runs
  // have no single record range.
  writeCsvRecords(captions, std::move(within), timeSpanSuffix(earliestMs, latestMs) + ".csv", progress);
}

void ExportCommands::writeCsvRecords(const FieldTexts& captions, std::vector<std::pair<int, int>> runs,
                                     const std::string& extension, const ProgressHook& progress,
                                     const QString& writtenNote) {
  // The decimal separator is read once, before any line is written.
  const std::string separator = decimalSeparator();
  write(extension, [&](std::ostream& out, const QString& name) {
    // Without a progress hook the plain writer runs and nothing is counted.
    if (!progress) return velmora4::writeCsv(out, captions, state_.RecordTable, runs, separator);
    const std::string utf8Name = name.toStdString();
    std::uint64_t rows = 0;
    // Only whole runs add to the count; a reversed run adds zero.
    for (const auto& [first, last] : runs) rows += static_cast<std::uint64_t>(std::max(last - first + 1, 0));
    // The total is kept at least one.
    const auto total = std::max<std::uint64_t>(rows, 1);
    QElapsedTimer clock;
    clock.start();
    // Bytes so far are scaled by total over records written: after 200 of 1000 records in 10000
    // bytes, the file is put at 50000 bytes.
    return velmora4::writeCsv(out, captions, state_.RecordTable, runs, separator,
                              [&](std::uint64_t records, std::uint64_t bytes) {
                                // The share goes by records; the bytes the lines so far promise
                                // for the whole stand in for the file's size.
                                const Progress figures{bytes, bytes * total / records, records,
                                                       static_cast<double>(clock.elapsed()) / 1000};
                                // The hook's answer is returned to the writer, and a stopped write
                                // is then reported as cancelled.
                                return progress(QString::fromStdString(progressText(utf8Name, figures)));
                              });
  }, writtenNote);
}

void ExportCommands::writeTextReport(const std::string& title, const FieldTexts& captions, const FieldTexts& values,
                                     const FieldTexts& units) {
  // The report does not use the file name and always tells the writer it succeeded.
  write(".tlm", [&](std::ostream& out, const QString&) {
    velmora4::writeTextReport(out, title, captions, values, units);
    return true;
  });
}

}  // namespace velmora4
