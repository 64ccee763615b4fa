// The desktop program's start: the main window, centred and shown, with the logs named on the
// command line decoded as one run, then the event loop until the program ends.
#pragma once

#include <string>
#include <vector>

#include "ui/form1.h"

namespace velmora4 {

// Returns the event loop's exit code. The files need not be valid text.
int runDesktop(DecodingState& state, std::vector<std::string> files, const Form1Seams& seams = {});

}  // namespace velmora4
