// SPDX-License-Identifier: GPL-3.0-or-later
// Strict on purpose: a stamp that is read wrongly would put a frame at a wrong place in a time
// series, which is worse than leaving the frame's time unknown.
#include "decoder/stamp_time.h"

#include <cstdio>

#include <chrono>

namespace velmora4 {
namespace {

class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  void skipBlanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
  }
  // Exactly `digits` decimal digits.
  bool number(int digits, int& value) {
    value = 0;
    for (int i = 0; i < digits; ++i, ++at_) {
      if (at_ >= text_.size() || text_[at_] < '0' || text_[at_] > '9') return false;
      value = value * 10 + (text_[at_] - '0');
    }
    return true;
  }
  bool literal(char c) {
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  // The first three digits of a fraction as milliseconds; the rest are read and dropped.
  bool fraction(int& ms) {
    ms = 0;
    int digits = 0;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
      if (digits < 3) ms = ms * 10 + (text_[at_] - '0');
      ++digits;
      ++at_;
    }
    for (int i = digits; i < 3; ++i) ms *= 10;
    return digits > 0;
  }
  [[nodiscard]] std::string_view rest() const { return text_.substr(at_); }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<std::int64_t> stampMilliseconds(std::string_view stamp) {
  Cursor c(stamp);
  int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0, ms = 0;
  c.skipBlanks();
  if (!c.number(2, day) || !c.literal('.') || !c.number(2, month) || !c.literal('.') || !c.number(4, year)) {
    return std::nullopt;
  }
  c.skipBlanks();
  if (!c.number(2, hour) || !c.literal(':') || !c.number(2, minute) || !c.literal(':') || !c.number(2, second)) {
    return std::nullopt;
  }
  if (c.literal('.') && !c.fraction(ms)) return std::nullopt;
  c.skipBlanks();
  if (c.rest() != "UTC") return std::nullopt;
  // A leap second (:60) has no place of its own in a count of milliseconds: refused, not moved.
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;

  using namespace std::chrono;
  const year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                            std::chrono::day{static_cast<unsigned>(day)}};
  if (!date.ok()) return std::nullopt;
  const auto when = sys_days{date} + hours{hour} + minutes{minute} + seconds{second} + milliseconds{ms};
  return when.time_since_epoch().count();
}

std::string stampTextOf(std::int64_t milliseconds) {
  // In milliseconds throughout: a clock's time point of nanoseconds ends in 2262.
  using namespace std::chrono;
  const sys_time<std::chrono::milliseconds> when{std::chrono::milliseconds{milliseconds}};
  const sys_days day = floor<days>(when);
  const year_month_day date{day};
  const hh_mm_ss time{when - day};
  char text[64];
  std::snprintf(text, sizeof text, "%02u.%02u.%04d %02d:%02d:%02d.%03d UTC", static_cast<unsigned>(date.day()),
                static_cast<unsigned>(date.month()), static_cast<int>(date.year()), static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()),
                static_cast<int>(time.subseconds().count()));
  return text;
}

std::int64_t millisecondsNow() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace velmora4
