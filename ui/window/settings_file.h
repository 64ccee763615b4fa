// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file conf.ini: the screenshot folder, whether the screenshot button shows, how
// many records a run keeps, and the chart's x axis; and the one edit the window makes to it.
// Qt-free, so the reader can be tested and fuzzed on its own.
#pragma once

#include <cstddef>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decoder/record_table.h"
#include "io/output_file.h"

namespace velmora4 {

// Where the main window was, in screen pixels, and whether it was maximised (then x, y, width
// and height are where it returns to).
struct WindowPlace {
  int x = 0, y = 0, width = 0, height = 0;
  bool maximised = false;
  friend bool operator==(const WindowPlace&, const WindowPlace&) = default;
};

struct Settings {
  std::string imagePath;                  // the screenshot folder, ending in a separator
  std::optional<bool> screenshotVisible;  // no value: the layout's (shown)
  int maxRecords = kRecordCapacity;       // MAX_RECORDS, 1..kRecordCapacityMost
  std::optional<bool> timeAxis;           // CHART_AXIS: TIME or RECORD; no value: the chart's own
  std::optional<WindowPlace> window;      // WINDOW=x,y,w,h[,max]
  std::vector<int> chartFields;           // CHART_FIELDS: captions, comma-separated; none given: empty
  bool merge = false;                     // MERGE=YES: File > Open merges stations' logs
  std::vector<std::string> notes;         // what was wrong with a line, which is then ignored
};

// Reads the file's text. Lines end at CR LF, LF or CR; empty lines and lines beginning with
// "#" are skipped; a line's key is the text before its first "=", its value the text after,
// both stripped of blanks (not tabs). Keys and the value YES match in any case; the
// IMAGE_PATH value keeps its case and gets a closing "/" when it lacks one. The last of
// repeated keys wins; anything else is ignored. MAX_RECORDS takes a whole number from 1 to
// kRecordCapacityMost; another value is noted and leaves the default. CHART_AXIS takes TIME or
// RECORD, in any case; another value is noted and ignored. WINDOW takes four whole numbers
// (x and y may be negative; width and height from 1 to kWindowSideMost), then optionally "max";
// another value is noted and ignored. CHART_FIELDS names up to six fields by caption (trailing
// blanks aside, any case), separated by commas; an unknown name is noted and left out.
[[nodiscard]] Settings parseSettings(std::string_view text, Settings defaults);

inline constexpr std::size_t kSettingsFileLimit = 64 * 1024;

// The same for a file's first kSettingsFileLimit bytes; a longer file is told in `notes`. A
// missing or unreadable file leaves the defaults.
[[nodiscard]] Settings ReadSettingsFile(const std::string& path, Settings defaults,
                                        std::ostream& notes = std::cerr);

inline constexpr std::string_view kChartAxisKey = "CHART_AXIS";
inline constexpr std::string_view kMergeKey = "MERGE";
inline constexpr std::string_view kWindowKey = "WINDOW";
inline constexpr std::string_view kChartFieldsKey = "CHART_FIELDS";

// The value of CHART_FIELDS= for these fields.
[[nodiscard]] std::string chartFieldsText(const std::vector<int>& fields);
inline constexpr int kWindowSideMost = 100000;

// The value of WINDOW= for a place, as the reader takes it back.
[[nodiscard]] std::string windowSettingText(const WindowPlace& place);

// The settings text with `key` set to `value`: the line the reader takes for that key (the last
// one) becomes KEY=VALUE with its own line end, or, with none, such a line is appended in the
// file's line ends (CR LF in a file without any). Every other byte stays as it was.
[[nodiscard]] std::string withSetting(std::string_view text, std::string_view key, std::string_view value);

// The same edit to the file at `path` (made when missing), written through the safe output
// path: all of it or nothing. A file the reader would cut is not rewritten, nor one that
// exists but cannot be read.
[[nodiscard]] WriteResult writeSetting(const std::string& path, std::string_view key, std::string_view value);

}  // namespace velmora4
