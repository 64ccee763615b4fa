// The settings file conf.ini: the screenshot folder, whether the screenshot button shows, and
// how many records a run keeps.
// Qt-free, so the reader can be tested and fuzzed on its own.
#pragma once

#include <cstddef>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decoder/record_table.h"

namespace velmora4 {

struct Settings {
  std::string imagePath;                  // the screenshot folder, ending in a separator
  std::optional<bool> screenshotVisible;  // no value: the layout's (shown)
  int maxRecords = kRecordCapacity;       // MAX_RECORDS, 1..kRecordCapacityMost
  std::vector<std::string> notes;         // what was wrong with a line, which is then ignored
};

// Reads the file's text. Lines end at CR LF, LF or CR; empty lines and lines beginning with
// "#" are skipped; a line's key is the text before its first "=", its value the text after,
// both stripped of blanks (not tabs). Keys and the value YES match in any case; the
// IMAGE_PATH value keeps its case and gets a closing "/" when it lacks one. The last of
// repeated keys wins; anything else is ignored. MAX_RECORDS takes a whole number from 1 to
// kRecordCapacityMost; another value is noted and leaves the default.
[[nodiscard]] Settings parseSettings(std::string_view text, Settings defaults);

inline constexpr std::size_t kSettingsFileLimit = 64 * 1024;

// The same for a file's first kSettingsFileLimit bytes; a longer file is told in `notes`. A
// missing or unreadable file leaves the defaults.
[[nodiscard]] Settings ReadSettingsFile(const std::string& path, Settings defaults,
                                        std::ostream& notes = std::cerr);

}  // namespace velmora4
