// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop program's start: the main window, centred and shown, with the logs named on the
// command line decoded as one run, then the event loop until the program ends.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "decoder/record_range.h"
#include "ui/window/form1.h"

namespace velmora4 {

// The program's arguments, read once. File names are kept as the bytes given: a name need not
// be valid text.
struct StartFiles {
  std::vector<std::string> logs;
  std::optional<std::string> limits;  // the last --limits given
  // Work without a window: --export-chart OUT or --report OUT, and the view they draw.
  std::optional<std::string> exportChart;
  std::optional<std::string> report;
  std::vector<int> fields;             // --fields, by caption; none named: the first field
  std::optional<RecordRange> records;  // --records A-B
  bool timeAxis = false;               // --time-axis
  std::optional<std::pair<int, int>> size;  // --size WxH
  bool help = false;
  bool version = false;
  std::string error;  // why the arguments cannot be taken; empty when they can
};

[[nodiscard]] StartFiles startFiles(int argc, const char* const* argv);

// What --help prints.
[[nodiscard]] std::string startHelp();

// Returns the event loop's exit code. The files need not be valid text.
int runDesktop(DecodingState& state, std::vector<std::string> files, const Form1Seams& seams = {});

}  // namespace velmora4
