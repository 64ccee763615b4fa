// TLM File > Write CSV File and Write TLM File: the run, or the shown record as the window
// shows it, next to the last input file.
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "csv_writer.h"
#include "export_naming.h"
#include "form1.h"
#include "output_file.h"
#include "text_report.h"

namespace velmora4 {
namespace {

template <typename Widgets>
FieldTexts textsOf(const Widgets& widgets) {
  FieldTexts texts;
  for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = widgets[i]->text().toStdString();
  return texts;
}

}  // namespace

void Form1::writeExport(const char* extension, const std::function<void(std::ostream&)>& fill) {
  if (!run_.commands().exports) return;
  if (state_.currentInputPath.empty()) {
    Text4->setText(QStringLiteral("no input file"));
    return;
  }
  const std::string path = exportPathFor(state_.currentInputPath, extension);
  const WriteResult written = writeOutputFile(path, fill);
  if (written.ok) {
    Text4->setText(QFile::decodeName(path.c_str()) + QStringLiteral(" has been written"));
  } else {
    Text4->setText(QStringLiteral("cannot write ") + QString::fromLocal8Bit(written.error.c_str()));
  }
}

void Form1::WriteCSVFile_Click() {
  // The captions are read back from the window, as the rows show them.
  const FieldTexts captions = textsOf(Option1);
  const std::string separator = decimalSeparator().toStdString();
  const std::span<const TelemetryRecord> records(state_.RecordTable.data(),
                                                 static_cast<std::size_t>(std::min(state_.recordCount, kRecordCapacity)));
  writeExport(".csv", [&](std::ostream& out) { writeCsv(out, captions, records, separator); });
}

void Form1::WriteTLMFile_Click() {
  const FieldTexts captions = textsOf(Option1);
  const FieldTexts values = textsOf(Text1);
  const FieldTexts units = textsOf(Label2);
  writeExport(".tlm", [&](std::ostream& out) {
    writeTextReport(out, windowTitle().toStdString(), captions, values, units);
  });
}

}  // namespace velmora4
