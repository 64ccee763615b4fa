// SPDX-License-Identifier: GPL-3.0-or-later
// Cutting only within the file name keeps an export beside its input whatever the folders
// are called.
#include "report/export_naming.h"

#include <chrono>
#include <cstdio>

namespace velmora4 {

std::string exportPathFor(std::string_view inputPath, std::string_view extension) {
#ifdef _WIN32
  const std::size_t slash = inputPath.find_last_of("/\\");
#else
  const std::size_t slash = inputPath.find_last_of('/');
#endif
  // nameStart is the index just after the last folder separator, or 0 when the path has none. On
  // Windows both '/' and '\' count as separators.
  const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  // Leading points are skipped before searching, so "/data/.p.kss" is cut at its second point and
  // keeps ".p".
  std::size_t searchFrom = nameStart;
  while (searchFrom < inputPath.size() && inputPath[searchFrom] == '.') ++searchFrom;
  const std::size_t dot = inputPath.find('.', searchFrom);
  // When no point follows, dot is npos and substr keeps the whole path, so the extension is simply
  // appended.
  std::string out(inputPath.substr(0, dot));
  out.append(extension);
  return out;
}

namespace {

constexpr std::int64_t kDayMs = 86'400'000;

// Floor division, so times before 1970 land on the earlier day: for ms = -1, ms / kDayMs is 0 and
// the remainder is negative, giving day -1.
std::int64_t dayOf(std::int64_t ms) { return ms / kDayMs - (ms % kDayMs < 0 ? 1 : 0); }

std::string timeName(std::int64_t ms, bool withDate) {
  using namespace std::chrono;
  const std::int64_t day = dayOf(ms);
  // inDay is always 0..kDayMs-1, even before 1970, so the hours, minutes and seconds below are
  // never negative.
  const std::int64_t inDay = ms - day * kDayMs;
  const year_month_day date{sys_days{days{day}}};
  char text[32];
  int at = 0;
  if (withDate) {
    // snprintf returns the characters it wrote, so the time is printed right after the date in the
    // same buffer.
    at = std::snprintf(text, sizeof text, "%02u.%02u.%04d_", static_cast<unsigned>(date.day()),
                       static_cast<unsigned>(date.month()), static_cast<int>(date.year()));
  }
  std::snprintf(text + at, sizeof text - static_cast<std::size_t>(at), "%02d.%02d.%02d",
                static_cast<int>(inDay / 3'600'000), static_cast<int>(inDay / 60'000 % 60),
                static_cast<int>(inDay / 1000 % 60));
  return text;
}

}  // namespace

std::string timeSpanSuffix(std::int64_t earliestMs, std::int64_t latestMs) {
  // Both ends carry the date, or neither does; the date is shown only when the two instants fall
  // on different UTC days.
  const bool withDate = dayOf(earliestMs) != dayOf(latestMs);
  return "_" + timeName(earliestMs, withDate) + "-" + timeName(latestMs, withDate);
}

}  // namespace velmora4
