#include "ui/commands/export_commands.h"

#include <QFile>
#include <algorithm>

#include "report/export_naming.h"
#include "report/text_report.h"
#include "ui/commands/window_output.h"

namespace velmora4 {

ExportCommands::ExportCommands(const DecodingState& state, const RunController& run, StatusWriter tell)
    : state_(state), run_(run), tell_(std::move(tell)) {}

bool ExportCommands::canWrite() {
  if (!run_.commands().exports) return false;
  if (state_.currentInputPath.empty()) {
    tell_(QStringLiteral("no input file"));
    return false;
  }
  return true;
}

void ExportCommands::write(const std::string& extension, const std::function<void(std::ostream&)>& fill) {
  if (!canWrite()) return;
  const std::string path = exportPathFor(state_.currentInputPath, extension);
  tell_(exportStatus(writeWindowOutput(path, run_.inputs(), fill), QFile::decodeName(path.c_str())));
}

void ExportCommands::writeCsv(const FieldTexts& captions) { writeCsvRecords(captions, 1, run_.shownCount(), ".csv"); }

void ExportCommands::writeCsv(const FieldTexts& captions, int first, int last) {
  if (!canWrite()) return;
  first = std::max(first, 1);
  last = std::min(last, run_.shownCount());
  if (last < first) {
    tell_(QStringLiteral("the chart shows no frames"));
    return;
  }
  writeCsvRecords(captions, first, last, "_" + std::to_string(first) + "-" + std::to_string(last) + ".csv");
}

void ExportCommands::writeCsvRecords(const FieldTexts& captions, int first, int last, const std::string& extension) {
  const std::string separator = decimalSeparator();
  write(extension, [&](std::ostream& out) { velmora4::writeCsv(out, captions, state_.RecordTable, first, last, separator); });
}

void ExportCommands::writeTextReport(const std::string& title, const FieldTexts& captions, const FieldTexts& values,
                                     const FieldTexts& units) {
  write(".tlm", [&](std::ostream& out) { velmora4::writeTextReport(out, title, captions, values, units); });
}

}  // namespace velmora4
