// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace velmora4 {

bool standardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }
bool standardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

int standardErrorColumns() {
  winsize size{};
  // When standard error is no terminal the size request fails, and 0 says the width is unknown.
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace velmora4
