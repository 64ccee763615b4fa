/*
 * Turns the settings file's text into a Settings value. ReadSettingsFile reads at most
 * kSettingsFileLimit bytes and passes the text to parseSettings. parseSettings cuts the text into
 * lines and hands each one to applyLine, which updates the same Settings object in place and adds
 * to its notes. ReadSettingsFile then prints those notes with the path. A repeated key wins at its
 * last line because each assignment replaces the field outright.
 */
#include "ui/settings_file.h"

#include <ostream>

#include "decoder/ascii_case.h"
#include "decoder/field_readers.h"
#include "decoder/text_file.h"

namespace velmora4 {
namespace {

// Only spaces are stripped, so a key with a tab beside it matches no known key, and its line has
// no effect.
std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

void applyLine(std::string_view line, Settings& settings) {
  // Only the first character is checked, so "  # x=1" is not a comment; its key trims to "# x",
  // which matches no key, and the line is dropped.
  if (line.empty() || line.front() == '#') return;
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return;
  const std::string_view key = trimBlanks(line.substr(0, eq));
  const std::string_view value = trimBlanks(line.substr(eq + 1));
  if (equalsIgnoringAsciiCase(key, "IMAGE_PATH")) {
    settings.imagePath = std::string(value);
    // An empty value gets no "/", so imagePath stays empty rather than becoming "/".
    if (!value.empty() && value.back() != '/') settings.imagePath += '/';
  } else if (equalsIgnoringAsciiCase(key, "SCREENSHOT")) {
    // Any value but YES, an empty one included, sets false; only a missing key leaves the optional
    // empty.
    settings.screenshotVisible = equalsIgnoringAsciiCase(value, "YES");
  } else if (equalsIgnoringAsciiCase(key, "MAX_RECORDS")) {
    const auto n = parseWholeNumber(value);
    // The bounds are checked in 64 bits before the cast to int, so a huge number cannot wrap into
    // range; 0 and kRecordCapacityMost + 1 both lead to the note.
    if (n && *n >= 1 && *n <= static_cast<std::uint64_t>(kRecordCapacityMost)) {
      settings.maxRecords = static_cast<int>(*n);
    } else {
      // The value named as kept is the one in force at this line: the default, or an earlier valid
      // MAX_RECORDS.
      settings.notes.push_back("MAX_RECORDS=" + std::string(value) + " is not a whole number from 1 to " +
                               std::to_string(kRecordCapacityMost) + "; " + std::to_string(settings.maxRecords) +
                               " is kept");
    }
  }
}

}  // namespace

Settings parseSettings(std::string_view text, Settings defaults) {
  Settings settings = std::move(defaults);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    applyLine(text.substr(start, end - start), settings);
    // Stopping here keeps start from passing the end; when the text ends in a line break, start
    // reaches size and the loop ends without an extra empty line.
    if (end == text.size()) break;
    start = end + 1;
    // After a CR, a directly following LF is skipped so that CR LF ends one line; a lone CR or LF
    // also ends one.
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;  // CR LF
  }
  return settings;
}

Settings ReadSettingsFile(const std::string& path, Settings defaults, std::ostream& notes) {
  const TextFileStart file = readTextFileStart(path, kSettingsFileLimit);
  // An unopened file prints nothing and returns the defaults unchanged.
  if (!file.opened) return defaults;
  if (file.cut) {
    notes << "velmora4: " << path << " is longer than " << kSettingsFileLimit << " bytes; the rest is ignored\n";
  }
  Settings settings = parseSettings(file.text, std::move(defaults));
  // parseSettings only collects notes; they are printed here, each prefixed with the path.
  for (const std::string& note : settings.notes) notes << "velmora4: " << path << ": " << note << '\n';
  return settings;
}

}  // namespace velmora4
