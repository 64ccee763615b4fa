// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's progress line on a terminal: one row redrawn in place at most five times a
// second, and erased before any message and at the end, so that what the user reads afterwards
// carries no trace of it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "run/progress_text.h"

namespace velmora4 {

// A run of fewer bytes is over before a meter would tell anything.
inline constexpr std::uint64_t kMeterFrom = std::uint64_t{8} << 20;

class ProgressMeter {
 public:
  using Clock = std::function<double()>;  // seconds on a steady clock; empty: the system's

  // `bytesTotal`: the run's size, 0 when not known (a pipe); nothing is drawn before the run is
  // known to reach `drawFrom` bytes. `columns`: the terminal's width, 0 when not known.
  ProgressMeter(std::ostream& terminal, std::uint64_t bytesTotal, std::uint64_t drawFrom = kMeterFrom,
                int columns = 0, Clock clock = {});
  ~ProgressMeter();
  ProgressMeter(const ProgressMeter&) = delete;
  ProgressMeter& operator=(const ProgressMeter&) = delete;

  // Where messages go while the meter may stand on the terminal: each erases it first.
  [[nodiscard]] std::ostream& messages() { return messages_; }
  // The run's figures so far; drawn at once the first time, then once a fifth of a second has
  // passed since the last drawing.
  void update(std::string_view name, std::uint64_t bytesDone, std::uint64_t records);
  // Takes the line away, when it stands.
  void erase();

 private:
  class ErasingBuffer final : public std::streambuf {
   public:
    explicit ErasingBuffer(ProgressMeter& meter) : meter_(meter) {}

   protected:
    int_type overflow(int_type ch) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

   private:
    ProgressMeter& meter_;
  };

  void put(std::string_view text);

  std::streambuf& terminal_;
  std::uint64_t bytesTotal_;
  std::uint64_t drawFrom_;
  int columns_;
  Clock clock_;
  double start_;
  std::optional<double> lastDrawn_;
  bool standing_ = false;  // the line is on the terminal now
  ErasingBuffer buffer_{*this};
  std::ostream messages_{&buffer_};
};

// The meter's line for a terminal `columns` wide: the progress text, its name shortened at the
// front when the whole would not fit one row, control characters shown as '?'.
[[nodiscard]] std::string meterLine(std::string_view name, const Progress& progress, int columns);

}  // namespace velmora4
