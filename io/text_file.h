// SPDX-License-Identifier: GPL-3.0-or-later
// The start of a small text file (a settings or limits file): read once, never more than a
// bound, so a huge file or a link to a device cannot take the memory.
#pragma once

#include <cstddef>
#include <string>

namespace velmora4 {

struct TextFileStart {
  bool opened = false;  // opened and read
  std::string error;    // why it could not be
  std::string text;   // at most the limit's bytes
  bool cut = false;   // the file went on past the limit
};

// A FIFO without a writer reads as an empty file; a pipe with one is read to its end (or the
// limit), however slowly it is written.
[[nodiscard]] TextFileStart readTextFileStart(const std::string& path, std::size_t limit);

}  // namespace velmora4
