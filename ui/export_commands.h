// TLM File > Write CSV File and Write TLM File: the run, or the shown record as the window
// shows it, next to the last input file; the outcome goes to the status line.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "report/csv_writer.h"
#include "ui/run_controller.h"

class QLineEdit;

namespace velmora4 {

class ExportCommands {
 public:
  // `runInputs` names the run's log files, which an export must never replace.
  ExportCommands(const DecodingState& state, const RunController& run, QLineEdit* status,
                 std::function<std::vector<std::string>()> runInputs);
  ExportCommands(const ExportCommands&) = delete;
  ExportCommands& operator=(const ExportCommands&) = delete;

  // The whole run, under the captions the window's rows show.
  void writeCsv(const FieldTexts& captions);
  // The shown record, with the texts the window shows.
  void writeTextReport(const std::string& title, const FieldTexts& captions, const FieldTexts& values,
                       const FieldTexts& units);

 private:
  void write(const char* extension, const std::function<void(std::ostream&)>& fill);

  const DecodingState& state_;
  const RunController& run_;
  QLineEdit* status_;
  std::function<std::vector<std::string>()> runInputs_;
};

}  // namespace velmora4
