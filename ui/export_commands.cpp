#include "ui/export_commands.h"

#include <QFile>
#include <QLineEdit>

#include "decoder/input_file.h"
#include "report/export_naming.h"
#include "report/output_file.h"
#include "report/text_report.h"
#include "ui/record_view.h"

namespace velmora4 {

ExportCommands::ExportCommands(const DecodingState& state, const RunController& run, QLineEdit* status,
                               std::function<std::vector<std::string>()> runInputs)
    : state_(state), run_(run), status_(status), runInputs_(std::move(runInputs)) {}

void ExportCommands::write(const char* extension, const std::function<void(std::ostream&)>& fill) {
  if (!run_.commands().exports) return;
  if (state_.currentInputPath.empty()) {
    status_->setText(QStringLiteral("no input file"));
    return;
  }
  const std::string path = exportPathFor(state_.currentInputPath, extension);
  if (const auto input = inputNamedBy(path, runInputs_())) {
    status_->setText(QStringLiteral("would overwrite the input ") + QFile::decodeName(input->c_str()));
    return;
  }
  const WriteResult written = writeOutputFile(path, fill);
  if (written.ok) {
    status_->setText(QFile::decodeName(path.c_str()) + QStringLiteral(" has been written"));
  } else {
    status_->setText(QStringLiteral("cannot write ") + QString::fromLocal8Bit(written.error.c_str()));
  }
}

void ExportCommands::writeCsv(const FieldTexts& captions) {
  const std::string separator = RecordView::decimalSeparator();
  const int count = run_.shownCount();
  write(".csv", [&](std::ostream& out) { velmora4::writeCsv(out, captions, state_.RecordTable, 1, count, separator); });
}

void ExportCommands::writeTextReport(const std::string& title, const FieldTexts& captions, const FieldTexts& values,
                                     const FieldTexts& units) {
  write(".tlm", [&](std::ostream& out) { velmora4::writeTextReport(out, title, captions, values, units); });
}

}  // namespace velmora4
