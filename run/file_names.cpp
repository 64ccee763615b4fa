// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/file_names.h"

#include <cstddef>
#include <string_view>
#include <unordered_map>

namespace velmora4 {
namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Where each part of the path begins and ends, last part first; empty parts (a doubled or
// trailing separator) are none.
std::vector<std::string_view> partsFromEnd(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t end = path.size();
  while (end > 0) {
    while (end > 0 && isSeparator(path[end - 1])) --end;
    std::size_t begin = end;
    while (begin > 0 && !isSeparator(path[begin - 1])) --begin;
    if (begin < end) parts.push_back(path.substr(begin, end - begin));
    end = begin;
  }
  return parts;
}

}  // namespace

// Level by level (the file name, then one folder more), the paths not yet told apart are counted
// by their ending; one alone in its ending takes it. A path told apart at one level ends unlike
// every other at all deeper ones, so it leaves the count: a run of many files costs little more
// than one look at each name.
std::vector<std::string> distinctNames(const std::vector<std::string>& paths) {
  std::vector<std::string> names(paths);  // no ending tells such a path apart: it is given whole
  std::vector<std::vector<std::string_view>> parts;
  parts.reserve(paths.size());
  for (const std::string& path : paths) parts.push_back(partsFromEnd(path));
  std::vector<std::size_t> open(paths.size());
  for (std::size_t k = 0; k < open.size(); ++k) open[k] = k;
  std::vector<std::string> endings(paths.size());  // parts joined by '/', whatever the separator
  for (std::size_t count = 1; !open.empty(); ++count) {
    std::unordered_map<std::string, std::size_t> alike;
    std::vector<std::size_t> deeper;
    for (const std::size_t k : open) {
      if (parts[k].size() < count) continue;
      const std::string_view part = parts[k][count - 1];
      endings[k] = count == 1 ? std::string(part) : std::string(part) + '/' + endings[k];
      ++alike[endings[k]];
      deeper.push_back(k);
    }
    open.clear();
    for (const std::size_t k : deeper) {
      if (alike[endings[k]] > 1) {
        open.push_back(k);
        continue;
      }
      const std::string_view part = parts[k][count - 1];
      names[k] = paths[k].substr(static_cast<std::size_t>(part.data() - paths[k].data()));
    }
  }
  return names;
}

}  // namespace velmora4
