// SPDX-License-Identifier: GPL-3.0-or-later
// Where each record lies on a UTC time axis read from its stamp, and the chart's arithmetic on
// such an axis: the record under a time, the records a time span shows, pixel columns binned by
// time, and the axis's tick times and their texts. Qt-free, so it is tested on plain tables.
//
// Rules:
// - A record takes its stamp's time. The records that share one stamp are spread evenly from
//   that time toward the next usable stamp's time, unless that would set them more than
//   kTimeGapSeconds apart: then they follow each other at the run's typical spacing, and the
//   gap comes after the last of them.
// - The typical spacing is the (lower) median of the spacings between consecutive usable stamps
//   (kDefaultSpacingSeconds when the run has fewer than two); records after the last stamp
//   follow it at that spacing, and records before the first stamp precede it at that spacing.
// - A stamp that cannot be read, or that names the same time as the usable one before it, is
//   not used: its records count as records between the usable stamps around them.
// - A stamp that goes back in time (a second log that overlaps the first) begins a stretch:
//   its records lie at their own times, beside those of the stretches before. So x is rising
//   within each stretch only, and the records of a time span are one run of record numbers per
//   stretch. Past kMostStretches, a stamp that goes back is not used, which bounds every query
//   at that many binary searches.
// - A run without any usable stamp has no time axis (usable() is false).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "decoder/large_array.h"
#include "ui/chart/chart_reduction.h"
#include "ui/chart/chart_series.h"

namespace velmora4 {

// More time than this between two consecutive records is a break in the chart.
inline constexpr double kTimeGapSeconds = 300;
// The spacing of records when the stamps tell none.
inline constexpr double kDefaultSpacingSeconds = 1;
// Logs overlapping in time that keep their own times; a run of more is a damaged one.
inline constexpr int kMostStretches = 64;

// The records whose times lie in a span: runs of record numbers {first, last}, in record order,
// and the times (seconds on the axis) of the earliest and the latest of them.
struct RowsInTime {
  std::vector<std::pair<int, int>> runs;
  double earliest = 0;
  double latest = 0;
  [[nodiscard]] bool empty() const { return runs.empty(); }
  [[nodiscard]] int count() const;
};

class TimeAxis {
 public:
  TimeAxis() = default;
  // `times[i]` is the instant (UTC milliseconds) of a run's distinct stamp i, or
  // StampStore::kNoTime for one that cannot be read; `rowStamps[r - 1]` is the index of record
  // r's stamp.
  [[nodiscard]] static TimeAxis fromStampTimes(std::span<const std::int64_t> times,
                                               std::span<const std::uint32_t> rowStamps);
  [[nodiscard]] static TimeAxis fromStamps(std::span<const std::string> stamps,
                                           std::span<const std::uint32_t> rowStamps);

  [[nodiscard]] bool usable() const { return !x_.empty(); }
  [[nodiscard]] int rows() const { return static_cast<int>(x_.size()); }
  // Positions are seconds after this instant (UTC milliseconds), so that doubles keep
  // sub-millisecond steps over any run.
  [[nodiscard]] std::int64_t originMs() const { return originMs_; }
  [[nodiscard]] double spacing() const { return spacing_; }

  // Row r's time, r in 1..rows().
  [[nodiscard]] double x(int row) const { return x_[static_cast<std::size_t>(row - 1)]; }
  // How many stretches of rising time the rows form (1 unless logs overlap).
  [[nodiscard]] int stretches() const { return static_cast<int>(stretchStarts_.size()); }
  // A fractional row between two rows' times, by linear interpolation; beyond the ends, by
  // the typical spacing.
  [[nodiscard]] double xOf(double row) const;
  // Whether the time to the next row is a break, or the next row begins a stretch.
  [[nodiscard]] bool gapAfter(int row) const;
  // Row r's bar: halfway to its neighbours, or half the typical spacing (at most half the gap
  // threshold) on a side where a break or the end of the run lies.
  [[nodiscard]] double left(int row) const;
  [[nodiscard]] double right(int row) const;
  // From the earliest row's bar to the latest one's.
  [[nodiscard]] std::pair<double, double> all() const;

  // The row whose bar holds `x` (the nearer row's, on a shared edge; of overlapping stretches,
  // the one whose time is nearest); 0 for none, as in a break.
  [[nodiscard]] int rowAt(double x) const;
  // The rows whose time lies within [from, to] (with a rounding error's tolerance).
  [[nodiscard]] RowsInTime rowsIn(double from, double to) const;
  // One column per pixel of [from, to] (`pixelColumns` of them) over the rows there and one
  // beyond each side: a column holds the rows whose times fall into its pixel, never across a
  // break; its left and right are its rows' bar edges. Where stretches overlap, the columns of
  // one pixel become one, so that the columns rise in time.
  // Each column's extremes come from `series` at once, so the work grows with the columns,
  // not with the rows in view.
  [[nodiscard]] std::vector<ChartColumn> reduceToColumns(const ChartSeries& series, double from, double to,
                                                         int pixelColumns) const;

 private:
  // Rows first..last (1-based) of each stretch, as [begin, end) of x_.
  [[nodiscard]] std::pair<std::size_t, std::size_t> stretch(std::size_t k) const;
  [[nodiscard]] std::vector<ChartColumn> stretchColumns(std::size_t k, const ChartSeries& series, double from,
                                                        double to, int pixelColumns) const;

  LargeArray<double> x_;
  std::vector<int> gapsAfter_;  // the rows after which a break comes, in order
  std::vector<std::size_t> stretchStarts_;  // 0-based first row of each stretch
  std::int64_t originMs_ = 0;
  double spacing_ = kDefaultSpacingSeconds;
};

// Tick positions for an axis from `from` to `to` (seconds after `originMs`): whole multiples of
// a readable step (1 s, 2 s, 5 s, … 1 h, … days) in UTC, at most `maxTicks` of them.
struct TimeTicks {
  std::vector<double> at;
  double stepSeconds = 1;
};
[[nodiscard]] TimeTicks timeTicks(double from, double to, std::int64_t originMs, int maxTicks);

// A tick's text: "hh:mm:ss" for steps under a minute, else "hh:mm"; with the date in front
// ("dd.mm. hh:mm") when the span runs over more than one UTC day, and the date alone
// ("dd.mm.yyyy") for steps of a day or more.
[[nodiscard]] std::string timeTickText(std::int64_t ms, double stepSeconds, bool spansDays);
// Whether the instants lie on different UTC days.
[[nodiscard]] bool onDifferentDays(std::int64_t aMs, std::int64_t bMs);

}  // namespace velmora4
