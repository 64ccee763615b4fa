/*
 * Writes the run's records as CSV, or the shown record as a text report, beside the current input
 * file, and puts the outcome in the status line. Both public writers hand a stream-filling lambda
 * to write(), which checks that exports are allowed and that an input path exists, names the file
 * from that path and the extension, and refuses any path naming one of the run's inputs.
 */
#include "ui/export_commands.h"

#include <QFile>
#include <QLineEdit>

#include "report/export_naming.h"
#include "report/text_report.h"
#include "ui/record_view.h"
#include "ui/window_output.h"

namespace velmora4 {

ExportCommands::ExportCommands(const DecodingState& state, const RunController& run, QLineEdit* status,
                               std::function<std::vector<std::string>()> runInputs)
    : state_(state), run_(run), status_(status), runInputs_(std::move(runInputs)) {}

// While exports are not allowed, nothing happens, not even a status text.
void ExportCommands::write(const char* extension, const std::function<void(std::ostream&)>& fill) {
  if (!run_.commands().exports) return;
  if (state_.currentInputPath.empty()) {
    status_->setText(QStringLiteral("no input file"));
    return;
  }
  const std::string path = exportPathFor(state_.currentInputPath, extension);
  status_->setText(exportStatus(writeWindowOutput(path, runInputs_(), fill), QFile::decodeName(path.c_str())));
}

void ExportCommands::writeCsv(const FieldTexts& captions) {
  const std::string separator = RecordView::decimalSeparator();
  // Only the first shownCount() records of RecordTable are written.
  const std::span<const TelemetryRecord> records(state_.RecordTable.data(), static_cast<std::size_t>(run_.shownCount()));
  // The lambda holds references to locals, which is enough because write() calls it before
  // returning.
  write(".csv", [&](std::ostream& out) { velmora4::writeCsv(out, captions, records, separator); });
}

void ExportCommands::writeTextReport(const std::string& title, const FieldTexts& captions, const FieldTexts& values,
                                     const FieldTexts& units) {
  write(".tlm", [&](std::ostream& out) { velmora4::writeTextReport(out, title, captions, values, units); });
}

}  // namespace velmora4
