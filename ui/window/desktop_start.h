// The desktop program's start: the main window, centred and shown, with the logs named on the
// command line decoded as one run, then the event loop until the program ends.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/window/form1.h"

namespace velmora4 {

struct StartFiles {
  std::vector<std::string> logs;
  std::optional<std::string> limits;  // the last --limits given
};

// The log files and the limits file among the program's arguments, as the bytes given: a name
// need not be valid text, so they are taken from argv rather than from a parser's decoded
// strings. Only for arguments a parser has accepted: every other word starting with "-" is an
// option without a value.
[[nodiscard]] StartFiles startFiles(int argc, const char* const* argv);

// Returns the event loop's exit code. The files need not be valid text.
int runDesktop(DecodingState& state, std::vector<std::string> files, const Form1Seams& seams = {});

}  // namespace velmora4
