// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/window/headless_run.h"

#include <QFile>

#include "decoder/printable.h"
#include "io/input_file.h"
#include "run/decode_summary.h"
#include "run/out_of_memory.h"
#include "run/pass_sink.h"
#include "ui/commands/window_output.h"

namespace velmora4 {

// logs are put in the window's order; read collects every path the run reads, so write can refuse
// to write over any of them.
bool HeadlessRun::decode(std::vector<std::string> paths, const std::optional<std::string>& limitsFile,
                         std::ostream& err) {
  logs = sortedSelection(std::move(paths));
  read = logs;
  if (limitsFile) read.push_back(*limitsFile);
  // The largest capacity, so that no record is dropped for want of room.
  state.recordCapacity = kRecordCapacityMost;
  std::vector<InputFile> inputs;
  bool opened = true;
  // Every log is opened before any is decoded, and every unopened one is reported, not just the
  // first.
  for (const std::string& path : logs) {
    InputFile& input = inputs.emplace_back(path);
    if (!input.isOpen()) {
      err << "velmora4: " << printable(path) << ": " << printable(input.error()) << "\n";
      opened = false;
    }
  }
  if (!opened) return false;
  // The passes follow the records in file order, as the decoder's own pass table does.
  TableSink table(state);
  PassTableSink passSink(kDefaultPassGapSeconds, &table);
  DecodeOptions options;
  options.sink = &passSink;
  options.onWarning = [&passSink](const FrameWarning& warning) { passSink.addWarning(warning); };
  BatchHooks hooks;
  // After each log, its name and telemetry frame count are kept for the output, and the pass sink
  // is told the file ended.
  hooks.afterFile = [this, &passSink](const std::string& path, const FileOutcome& file) {
    files.emplace_back(path, file.counts.telemetryFrames);
    passSink.endFile();
  };
  outcome = decodeRun(state, inputs, options, hooks);
  passes = passSink.table().passes();
  for (const auto& [input, reason] : outcome.failures) {
    err << "velmora4: " << printable(input) << ": " << printable(reason) << "\n";
  }
  const std::string problems = problemSummary(outcome.counts, state.recordCapacity, state.recordCount);
  // Problems found while decoding are told without failing the run by themselves.
  if (!problems.empty()) err << "velmora4: " << problems << "\n";
  // A file made from part of the run would pass for all of it.
  if (outcome.counts.leftOutForMemory > 0) {
    err << "velmora4: " << kOutOfMemoryText << "\n";
    return false;
  }
  // True only when every input was decoded without failure.
  return outcome.failures.empty();
}

// Returns the process exit status: 1 when nothing was written (no bytes, or writeImageOutput
// refused), 0 otherwise.
int HeadlessRun::write(const std::string& out, const QByteArray& bytes, const std::string& why, std::ostream& err) const {
  if (bytes.isEmpty()) {
    err << "velmora4: " << why << "; " << printable(out) << " is not written\n";
    return 1;
  }
  const OutputOutcome written = writeImageOutput(QFile::decodeName(out.c_str()), read, bytes);
  if (!written.written) {
    err << "velmora4: " << printable(written.problem().toStdString()) << "\n";
    return 1;
  }
  return 0;
}

}  // namespace velmora4
