#include "settings_file.h"

#include <fstream>
#include <iterator>

namespace velmora4 {
namespace {

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool equalsUpper(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upper[i]) return false;
  }
  return true;
}

void applyLine(std::string_view line, Settings& settings) {
  if (line.empty() || line.front() == '#') return;
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return;
  const std::string_view key = trimBlanks(line.substr(0, eq));
  const std::string_view value = trimBlanks(line.substr(eq + 1));
  if (equalsUpper(key, "IMAGE_PATH")) {
    settings.imagePath = std::string(value);
    if (!value.empty() && value.back() != '/') settings.imagePath += '/';
  } else if (equalsUpper(key, "SCREENSHOT")) {
    settings.screenshotVisible = equalsUpper(value, "YES");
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
    if (end == text.size()) break;
    start = end + 1;
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;  // CR LF
  }
  return settings;
}

Settings ReadSettingsFile(const std::string& path, Settings defaults) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return defaults;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return parseSettings(text, std::move(defaults));
}

}  // namespace velmora4
