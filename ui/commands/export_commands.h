// SPDX-License-Identifier: GPL-3.0-or-later
// TLM File > Write CSV File and Write TLM File: the run, or the shown record as the window
// shows it, next to the last input file; the outcome goes to the status line.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "report/csv_writer.h"
#include "run/run_controller.h"
#include "ui/commands/window_output.h"

namespace velmora4 {

class ExportCommands {
 public:
  // Told now and then while a CSV file of many records is written, with the progress text
  // ("pass.csv — 41 % · 684 312 records · 12 MB/s"): keeps the window answering, and returning
  // false cancels the export, which then leaves no file and an earlier one as it was.
  using ProgressHook = std::function<bool(const QString& text)>;

  // No export ever replaces one of the run's inputs.
  ExportCommands(const DecodingState& state, const RunController& run, StatusWriter tell);
  ExportCommands(const ExportCommands&) = delete;
  ExportCommands& operator=(const ExportCommands&) = delete;

  // The whole run, under the captions the window's rows show: records 1..N as <name>.csv.
  // `framesLeftOut` frames the table did not keep are not among them: the status line says so.
  void writeCsv(const FieldTexts& captions, const ProgressHook& progress = {}, std::uint64_t framesLeftOut = 0);
  // Records first..last of the run (1 is the first; kept within the run) as
  // <name>_<first>-<last>.csv, each line as the whole run's CSV has it.
  void writeCsv(const FieldTexts& captions, int first, int last, const ProgressHook& progress = {});
  // Records of several runs {first, last}, in record order, as <name>_<earliest>-<latest>.csv
  // after the UTC times (ms) of their earliest and latest frames: the frames in a time span
  // where logs overlap, which no range of record numbers names.
  void writeCsv(const FieldTexts& captions, const std::vector<std::pair<int, int>>& runs, std::int64_t earliestMs,
                std::int64_t latestMs, const ProgressHook& progress = {});
  // The shown record, with the texts the window shows.
  void writeTextReport(const std::string& title, const FieldTexts& captions, const FieldTexts& values,
                       const FieldTexts& units);

 private:
  // False, with the reason told, when no export can be written now.
  bool canWrite();
  void writeCsvRecords(const FieldTexts& captions, std::vector<std::pair<int, int>> runs,
                       const std::string& extension, const ProgressHook& progress, const QString& writtenNote = {});
  // `fill` gets the stream and the file's name; false from it: cancelled. `writtenNote` follows
  // "has been written".
  void write(const std::string& extension, const std::function<bool(std::ostream&, const QString& name)>& fill,
             const QString& writtenNote = {});

  const DecodingState& state_;
  const RunController& run_;
  StatusWriter tell_;
};

}  // namespace velmora4
