// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/window/settings_file.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <ostream>

#include "decoder/ascii_case.h"
#include "decoder/field_catalogue.h"
#include "decoder/field_names.h"
#include "decoder/text_conversions.h"
#include "io/text_file.h"

namespace velmora4 {
namespace {

constexpr std::size_t kMostChartFields = 6;

// Calls `line(start, end)` for each line of the text, as the reader splits it: at CR LF, LF or
// CR; `end` is where the line's own text ends.
template <typename Line>
void forEachLine(std::string_view text, Line line) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    line(start, end);
    // A last line without a line end ends the loop here, and no empty line follows a text's final
    // line end.
    if (end == text.size()) break;
    start = end + 1;
    // CR LF is one line end: "a\r\nb" gives lines [0,1) and [3,4), while "a\n\nb" gives an empty
    // line [2,2) between them.
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;  // CR LF
  }
}

// Only spaces are stripped; a tab stays part of the key or value.
std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// A line's key as the reader cuts it; none for empty lines, comments and lines without "=".
std::optional<std::string_view> keyOf(std::string_view line) {
  // Only '#' as the very first byte makes a comment: " #x=1" is a key line with key "#x".
  if (line.empty() || line.front() == '#') return std::nullopt;
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return trimBlanks(line.substr(0, eq));
}

// A whole number that may be negative, within +-kWindowSideMost.
std::optional<int> windowNumber(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  const auto n = parseWholeNumber(text);
  // The magnitude is range-checked before the cast, so -100000 to 100000 pass and the cast to int
  // cannot overflow.
  if (!n || *n > static_cast<std::uint64_t>(kWindowSideMost)) return std::nullopt;
  return negative ? -static_cast<int>(*n) : static_cast<int>(*n);
}

std::optional<WindowPlace> parseWindowPlace(std::string_view value) {
  std::vector<std::string_view> parts;
  // Splits at every comma and keeps empty parts: "1,2,3,4," has five parts, and its empty fifth
  // then fails the MAX test.
  for (std::size_t start = 0;;) {
    const std::size_t comma = value.find(',', start);
    parts.push_back(trimBlanks(value.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (parts.size() != 4 && parts.size() != 5) return std::nullopt;
  std::array<int, 4> n{};
  for (std::size_t i = 0; i < 4; ++i) {
    const std::optional<int> v = windowNumber(parts[i]);
    // Parts 2 and 3, width and height, must be at least 1, while x and y may be zero or negative:
    // "10,-5,0,600" fails on its width.
    if (!v || (i >= 2 && *v < 1)) return std::nullopt;
    n[i] = *v;
  }
  if (parts.size() == 5 && !equalsIgnoringAsciiCase(parts[4], "MAX")) return std::nullopt;
  return WindowPlace{n[0], n[1], n[2], n[3], parts.size() == 5};
}

// A known key's bad value adds a note; an unknown key is dropped without one.
void applyLine(std::string_view line, Settings& settings) {
  const std::optional<std::string_view> cut = keyOf(line);
  if (!cut) return;
  const std::string_view key = *cut;
  const std::size_t eq = line.find('=');
  const std::string_view value = trimBlanks(line.substr(eq + 1));
  if (equalsIgnoringAsciiCase(key, "IMAGE_PATH")) {
    settings.imagePath = std::string(value);
    if (!value.empty() && value.back() != '/') settings.imagePath += '/';
  } else if (equalsIgnoringAsciiCase(key, "SCREENSHOT")) {
    // Any value but YES hides the button, and the field always gets a value, so the layout's
    // default stops applying once the key appears.
    settings.screenshotVisible = equalsIgnoringAsciiCase(value, "YES");
  } else if (equalsIgnoringAsciiCase(key, "MAX_RECORDS")) {
    const auto n = parseWholeNumber(value);
    // The range is checked before the cast, so no large value wraps into range; the note names the
    // value kept, the default or an earlier line's.
    if (n && *n >= 1 && *n <= static_cast<std::uint64_t>(kRecordCapacityMost)) {
      settings.maxRecords = static_cast<int>(*n);
    } else {
      settings.notes.push_back("MAX_RECORDS=" + std::string(value) + " is not a whole number from 1 to " +
                               std::to_string(kRecordCapacityMost) + "; " + std::to_string(settings.maxRecords) +
                               " is kept");
    }
  } else if (equalsIgnoringAsciiCase(key, kChartAxisKey)) {
    if (equalsIgnoringAsciiCase(value, "TIME") || equalsIgnoringAsciiCase(value, "RECORD")) {
      settings.timeAxis = equalsIgnoringAsciiCase(value, "TIME");
    } else {
      settings.notes.push_back(std::string(kChartAxisKey) + "=" + std::string(value) + " is neither TIME nor RECORD; ignored");
    }
  } else if (equalsIgnoringAsciiCase(key, kChartFieldsKey)) {
    // Each CHART_FIELDS line replaces the whole list, even with fewer or no known names.
    FieldNames named = readFieldNames(value, kMostChartFields);
    settings.chartFields = std::move(named.fields);
    for (const std::string& problem : named.problems) settings.notes.push_back(std::string(kChartFieldsKey) + ": " + problem);
  } else if (equalsIgnoringAsciiCase(key, kMergeKey)) {
    if (equalsIgnoringAsciiCase(value, "YES") || equalsIgnoringAsciiCase(value, "NO")) {
      settings.merge = equalsIgnoringAsciiCase(value, "YES");
    } else {
      settings.notes.push_back(std::string(kMergeKey) + "=" + std::string(value) + " is neither YES nor NO; ignored");
    }
  } else if (equalsIgnoringAsciiCase(key, kWindowKey)) {
    if (const std::optional<WindowPlace> place = parseWindowPlace(value)) {
      settings.window = place;
    } else {
      settings.notes.push_back(std::string(kWindowKey) + "=" + std::string(value) +
                               " is not x,y,width,height[,max]; ignored");
    }
  }
}

}  // namespace

Settings parseSettings(std::string_view text, Settings defaults) {
  Settings settings = std::move(defaults);
  // A line a later line of its key overrides is no longer told about: a file edited by hand
  // may keep a broken line above the one the window wrote.
  std::vector<std::string> given = std::move(settings.notes);
  settings.notes.clear();
  // Each note is paired with its line's key, so a later good line of that key can erase it; the
  // keys are views into `text`, valid for this call.
  std::vector<std::pair<std::string_view, std::string>> notes;
  forEachLine(text, [&](std::size_t start, std::size_t end) {
    const std::string_view line = text.substr(start, end - start);
    applyLine(line, settings);
    const std::optional<std::string_view> key = keyOf(line);
    if (!key) return;
    // Only a line that raised no note clears earlier notes of its key: "MAX_RECORDS=x" then
    // "MAX_RECORDS=5" leaves no note, while two bad lines leave both.
    if (settings.notes.empty()) {
      std::erase_if(notes, [&](const auto& note) { return equalsIgnoringAsciiCase(note.first, *key); });
    }
    for (std::string& note : settings.notes) notes.emplace_back(*key, std::move(note));
    settings.notes.clear();
  });
  for (auto& note : notes) given.push_back(std::move(note.second));
  settings.notes = std::move(given);
  return settings;
}

Settings ReadSettingsFile(const std::string& path, Settings defaults, std::ostream& notes) {
  const TextFileStart file = readTextFileStart(path, kSettingsFileLimit);
  // Here notes already in `defaults` are returned without being written; when the file opens they
  // are printed along with the file's own.
  if (!file.opened) return defaults;
  if (file.cut) {
    notes << "velmora4: " << path << " is longer than " << kSettingsFileLimit << " bytes; the rest is ignored\n";
  }
  Settings settings = parseSettings(file.text, std::move(defaults));
  for (const std::string& note : settings.notes) notes << "velmora4: " << path << ": " << note << '\n';
  return settings;
}

std::string chartFieldsText(const std::vector<int>& fields) {
  std::string text;
  for (const int f : fields) {
    // Indices outside the catalogue are skipped with no comma, so {2,-1,5} gives two captions.
    if (f < 0 || f >= kFieldCount) continue;
    if (!text.empty()) text += ',';
    text += trimBlanks(FieldCatalogue[static_cast<std::size_t>(f)].caption);
  }
  return text;
}

std::string windowSettingText(const WindowPlace& place) {
  std::string text = std::to_string(place.x) + "," + std::to_string(place.y) + "," + std::to_string(place.width) + "," +
                     std::to_string(place.height);
  // The reader takes "max" in any case: {10,-20,800,600,true} gives "10,-20,800,600,max".
  return place.maximised ? text + ",max" : text;
}

std::string withSetting(std::string_view text, std::string_view key, std::string_view value) {
  std::optional<std::pair<std::size_t, std::size_t>> found;
  forEachLine(text, [&](std::size_t start, std::size_t end) {
    const std::optional<std::string_view> k = keyOf(text.substr(start, end - start));
    // No early exit: each match overwrites `found`, so the last line of the key is replaced, as
    // the reader lets the last one win.
    if (k && equalsIgnoringAsciiCase(*k, key)) found = {start, end};
  });
  const std::string line = std::string(key) + "=" + std::string(value);
  if (found) {
    // Only the line's own text [start,end) is replaced; its line end and all bytes around it stay.
    return std::string(text.substr(0, found->first)) + line + std::string(text.substr(found->second));
  }
  const std::size_t firstEnd = text.find_first_of("\r\n");
  std::string_view lineEnd = "\r\n";
  if (firstEnd != std::string_view::npos) {
    // The first line end sets the style: a lone LF, else CR LF when an LF follows the CR, else a
    // lone CR; "A=1\r\nB=2" gives CR LF.
    lineEnd = text.substr(firstEnd, 1) == "\n" ? "\n" : text.substr(firstEnd, 2) == "\r\n" ? "\r\n" : "\r";
  }
  std::string edited(text);
  // A last line without an end gets one first, so the new line does not join it; an empty text
  // gets only KEY=VALUE and its line end.
  if (!edited.empty() && edited.back() != '\n' && edited.back() != '\r') edited += lineEnd;
  return edited + line + std::string(lineEnd);
}

WriteResult writeSetting(const std::string& path, std::string_view key, std::string_view value) {
  std::string text;
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
    const TextFileStart file = readTextFileStart(path, kSettingsFileLimit);
    // A file that exists but cannot be read is not written, so an edit never starts from empty
    // text and drops the other settings.
    if (!file.opened) return {false, path + ": " + file.error};
    // A file past the limit is not rewritten: the edit would drop everything after its first
    // kSettingsFileLimit bytes.
    if (file.cut) return {false, path + ": longer than " + std::to_string(kSettingsFileLimit) + " bytes"};
    text = file.text;
  }
  const std::string edited = withSetting(text, key, value);
  // A FIFO (or a device) named conf.ini would hold the window up; only a regular file is written.
  return writeOutputFile(path, [&](std::ostream& out) { out << edited; }, OutputFile::Targets::RegularOnly);
}

}  // namespace velmora4
