// SPDX-License-Identifier: GPL-3.0-or-later
// Positions are built once per run and then only searched: every query is a binary search or a
// walk over the rows in view, so a million records zoom as fast as a thousand.
#include "ui/chart/time_axis.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>

#include "decoder/stamp_store.h"
#include "decoder/stamp_time.h"

namespace velmora4 {
namespace {

// Zooming leaves view edges a rounding error off a record's time; that record still counts.
constexpr double kEdgeTolerance = 1e-6;

// One usable time: the 0-based row where a group of rows with one stamp begins, that stamp's
// instant, and whether it steps back in time, beginning a new stretch.
struct Anchor {
  std::size_t row;  // 0-based
  std::int64_t ms;
  bool startsStretch = false;
};

// The first row of each group of rows with one stamp, when that stamp is usable: readable and
// later than the usable one before it, or earlier, beginning a stretch (while there is room).
LargeArray<Anchor> anchorsOf(std::span<const std::int64_t> times, std::span<const std::uint32_t> rowStamps) {
  // If the room cannot be reserved, no anchors come back, which fromStampTimes treats as a run
  // without times.
  LargeArray<Anchor> anchors;
  if (!anchors.reserve(std::min(times.size(), rowStamps.size()))) return anchors;
  // Empty at first, so the first row never matches a previous group.
  std::optional<std::uint32_t> group;
  // Counts the first stretch already, so kMostStretches bounds the stretches in all.
  int stretches = 1;
  for (std::size_t r = 0; r < rowStamps.size(); ++r) {
    const std::uint32_t index = rowStamps[r];
    // Only the first row of each group can anchor; the rest of the group takes positions spread
    // from it.
    if (group == index) continue;
    group = index;
    if (index >= times.size()) continue;
    const std::int64_t ms = times[index];
    if (ms == StampStore::kNoTime) continue;
    const bool back = !anchors.empty() && ms < anchors[anchors.size() - 1].ms;
    // Once kMostStretches stretches exist, a further step back is skipped and its rows continue
    // the current stretch.
    if (back && stretches == kMostStretches) continue;
    // A time equal to the last anchor's adds nothing: those rows spread on from the earlier
    // anchor.
    if (anchors.empty() || ms > anchors[anchors.size() - 1].ms || back) {
      stretches += back ? 1 : 0;
      (void)anchors.push_back({r, ms, back});  // within the room reserved
    }
  }
  return anchors;
}

double typicalSpacing(const LargeArray<Anchor>& anchors) {
  LargeArray<double> spacings;
  // Spacings are seconds per row between neighbouring anchors, e.g. rows 0 and 10 at 0 and 5000 ms
  // give 0.5 s.
  if (anchors.size() < 2 || !spacings.reserve(anchors.size() - 1)) return kDefaultSpacingSeconds;
  for (std::size_t i = 1; i < anchors.size(); ++i) {
    if (anchors[i].startsStretch) continue;  // the step back to an earlier log is no spacing
    (void)spacings.push_back(static_cast<double>(anchors[i].ms - anchors[i - 1].ms) / 1000.0 /
                             static_cast<double>(anchors[i].row - anchors[i - 1].row));
  }
  // All anchors but the first start stretches: no spacing is measured, so the default stands.
  if (spacings.empty()) return kDefaultSpacingSeconds;
  // The lower median: of a pass and one break, the pass's spacing.
  const auto middle = spacings.begin() + static_cast<std::ptrdiff_t>((spacings.size() - 1) / 2);
  // Index (n-1)/2 is the lower middle, e.g. of {0.5, 60} it is 0.5.
  std::nth_element(spacings.begin(), middle, spacings.end());
  return *middle;
}

// Division rounded towards minus infinity: floorDiv(-1, 1000) is -1 where plain `/` gives 0, so
// instants before the epoch fall in the right day and tick.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

TimeAxis TimeAxis::fromStamps(std::span<const std::string> stamps, std::span<const std::uint32_t> rowStamps) {
  std::vector<std::int64_t> times;
  times.reserve(stamps.size());
  // An unreadable stamp becomes kNoTime, which anchorsOf skips.
  for (const std::string& stamp : stamps) times.push_back(stampMilliseconds(stamp).value_or(StampStore::kNoTime));
  return fromStampTimes(times, rowStamps);
}

TimeAxis TimeAxis::fromStampTimes(std::span<const std::int64_t> times, std::span<const std::uint32_t> rowStamps) {
  TimeAxis axis;
  const LargeArray<Anchor> anchors = anchorsOf(times, rowStamps);
  // No usable time at all: a default axis, with no rows.
  if (anchors.empty()) return axis;
  // All x values are seconds after the first anchor's instant, which sits at 0.
  axis.originMs_ = anchors[0].ms;
  axis.spacing_ = typicalSpacing(anchors);
  const std::size_t n = rowStamps.size();
  if (!axis.x_.resize(n)) return TimeAxis();  // no memory: no time axis, as for a run without stamps
  const auto seconds = [&](std::int64_t ms) { return static_cast<double>(ms - axis.originMs_) / 1000.0; };
  // Rows before the first anchor are extrapolated back by the typical spacing, e.g. an anchor at
  // row 3 with 0.5 s puts rows 0..2 at -1.5, -1, -0.5.
  for (std::size_t r = 0; r < anchors[0].row; ++r) {
    axis.x_[r] = -static_cast<double>(anchors[0].row - r) * axis.spacing_;
  }
  for (std::size_t i = 0; i < anchors.size(); ++i) {
    const std::size_t from = anchors[i].row;
    const std::size_t to = i + 1 < anchors.size() ? anchors[i + 1].row : n;  // exclusive
    double step = axis.spacing_;
    // Between two anchors of one stretch rows spread evenly: anchors at rows 10 and 14, 2 s and 4
    // s, put rows 10..13 at 2, 2.5, 3, 3.5; the last anchor and one before a step back use the
    // typical spacing.
    if (i + 1 < anchors.size() && !anchors[i + 1].startsStretch) {
      step = (seconds(anchors[i + 1].ms) - seconds(anchors[i].ms)) / static_cast<double>(to - from);
      // Records received together, then a long silence: together they stay.
      if (step > kTimeGapSeconds) step = std::min(step, axis.spacing_);
    }
    const double start = seconds(anchors[i].ms);
    for (std::size_t r = from; r < to; ++r) axis.x_[r] = start + static_cast<double>(r - from) * step;
  }
  // Holds 0-based indices where x steps back, each the start of a stretch, ascending.
  axis.stretchStarts_.push_back(0);
  for (std::size_t r = 1; r < n; ++r) {
    const double step = axis.x_[r] - axis.x_[r - 1];
    if (step < 0) axis.stretchStarts_.push_back(r);
    // Taking r as a 1-based row, it is the row before the step, matching gapAfter(); the list
    // stays ascending for the searches in stretchColumns.
    if (step > kTimeGapSeconds || step < 0) axis.gapsAfter_.push_back(static_cast<int>(r));
  }
  return axis;
}

// A fractional row is interpolated between its neighbours, e.g. 2.25 with x(2)=1 and x(3)=3 gives
// 1.5; beyond the ends the typical spacing extends outward. Without rows the row number itself is
// returned.
double TimeAxis::xOf(double row) const {
  const int n = rows();
  if (n == 0) return row;
  if (row <= 1) return x(1) - (1 - row) * spacing_;
  if (row >= n) return x(n) + (row - n) * spacing_;
  const int r = static_cast<int>(std::floor(row));
  return x(r) + (row - r) * (x(r + 1) - x(r));
}

bool TimeAxis::gapAfter(int row) const {
  // The last row and any row outside 1..rows() have no gap after them.
  if (row < 1 || row >= rows()) return false;
  const double step = x(row + 1) - x(row);
  // A long silence or a step back to an earlier time both count as gaps.
  return step > kTimeGapSeconds || step < 0;
}

int RowsInTime::count() const {
  int n = 0;
  // Runs are inclusive, e.g. (1,5) and (9,9) make 6 rows.
  for (const auto& [first, last] : runs) n += last - first + 1;
  return n;
}

std::pair<std::size_t, std::size_t> TimeAxis::stretch(std::size_t k) const {
  // Half-open 0-based [begin, end); the last stretch ends at the last row.
  return {stretchStarts_[k], k + 1 < stretchStarts_.size() ? stretchStarts_[k + 1] : x_.size()};
}

// Halfway to the previous row, e.g. x(4)=10 and x(5)=11 give left(5)=10.5; after a gap or at the
// first row, half the typical spacing, capped at kTimeGapSeconds.
double TimeAxis::left(int row) const {
  if (row > 1 && !gapAfter(row - 1)) return (x(row - 1) + x(row)) / 2;
  return x(row) - std::min(spacing_, kTimeGapSeconds) / 2;
}

double TimeAxis::right(int row) const {
  if (row < rows() && !gapAfter(row)) return (x(row) + x(row + 1)) / 2;
  return x(row) + std::min(spacing_, kTimeGapSeconds) / 2;
}

std::pair<double, double> TimeAxis::all() const {
  if (!usable()) return {0, 1};
  // A later stretch may lie earlier or later in time, so each one's ends can widen the span.
  std::pair<double, double> span{left(1), right(rows())};
  for (std::size_t k = 1; k < stretchStarts_.size(); ++k) {
    const auto [begin, end] = stretch(k);
    span.first = std::min(span.first, left(static_cast<int>(begin) + 1));
    span.second = std::max(span.second, right(static_cast<int>(end)));
  }
  return span;
}

int TimeAxis::rowAt(double at) const {
  int best = 0;
  for (std::size_t k = 0; k < stretchStarts_.size(); ++k) {
    const auto [begin, end] = stretch(k);
    const auto next = std::lower_bound(x_.begin() + static_cast<std::ptrdiff_t>(begin),
                                       x_.begin() + static_cast<std::ptrdiff_t>(end), at);
    // x rises within a stretch, so binary search finds the candidate.
    int row = static_cast<int>(next - x_.begin()) + 1;  // the first row at or after `at`
    const int first = static_cast<int>(begin) + 1;
    // Past the stretch's end, or nearer to the previous row: take the previous row instead.
    if (row > static_cast<int>(end) || (row > first && at - x(row - 1) < x(row) - at)) --row;
    // The row counts only if `at` lies within its own left..right.
    if (at < left(row) || at > right(row)) continue;
    // Where stretches overlap, the row whose time is nearest wins; 0 when no stretch has one.
    if (best == 0 || std::fabs(x(row) - at) < std::fabs(x(best) - at)) best = row;
  }
  return best;
}

RowsInTime TimeAxis::rowsIn(double from, double to) const {
  RowsInTime in;
  for (std::size_t k = 0; k < stretchStarts_.size(); ++k) {
    const auto [begin, end] = stretch(k);
    const auto b = x_.begin() + static_cast<std::ptrdiff_t>(begin);
    const auto e = x_.begin() + static_cast<std::ptrdiff_t>(end);
    const int first = static_cast<int>(std::lower_bound(b, e, from - kEdgeTolerance) - x_.begin()) + 1;
    // upper_bound's 0-based index is the last row in view as a 1-based number.
    const int last = static_cast<int>(std::upper_bound(b, e, to + kEdgeTolerance) - x_.begin());
    if (last < first) continue;
    in.earliest = in.runs.empty() ? x(first) : std::min(in.earliest, x(first));
    in.latest = in.runs.empty() ? x(last) : std::max(in.latest, x(last));
    // Stretches follow each other in record order: a run that goes on from the one before joins it.
    if (!in.runs.empty() && in.runs.back().second + 1 == first) {
      in.runs.back().second = last;
    } else {
      in.runs.emplace_back(first, last);
    }
  }
  return in;
}

std::vector<ChartColumn> TimeAxis::reduceToColumns(const ChartSeries& series, double from, double to,
                                                   int pixelColumns) const {
  std::vector<ChartColumn> columns;
  // No columns without times, columns, a non-empty view, or a series covering every row of the
  // axis.
  if (!usable() || pixelColumns < 1 || !(to > from) || series.rows() < rows()) return columns;
  std::size_t contributing = 0;
  for (std::size_t k = 0; k < stretchStarts_.size(); ++k) {
    std::vector<ChartColumn> own = stretchColumns(k, series, from, to, pixelColumns);
    if (own.empty()) continue;
    ++contributing;
    // A stretch after another starts with a break, so the line does not join the two stretches.
    if (!columns.empty()) own.front().breakBefore = true;
    columns.insert(columns.end(), own.begin(), own.end());
  }
  // One stretch's columns are already in order of x.
  if (contributing < 2) return columns;
  // Overlapping stretches: the columns of one pixel, whichever log their rows come from, are
  // one column, and a column starts where the one before it ends.
  const double columnsPerSecond = pixelColumns / (to - from);
  // The pixel column of a column's first row: from 0 to 10 s over 500 columns is 50 per second, so
  // a row at 3.01 s falls in pixel 150.
  const auto pixelOf = [&](const ChartColumn& c) { return std::floor((x(c.firstRow) - from) * columnsPerSecond); };
  std::stable_sort(columns.begin(), columns.end(), [&](const ChartColumn& a, const ChartColumn& b) {
    return pixelOf(a) < pixelOf(b) || (pixelOf(a) == pixelOf(b) && a.left < b.left);
  });
  std::vector<ChartColumn> merged;
  for (const ChartColumn& c : columns) {
    // Same pixel: extremes merge over finite values only and the column widens.
    if (!merged.empty() && pixelOf(merged.back()) == pixelOf(c)) {
      ChartColumn& m = merged.back();
      if (c.finite) {
        if (!m.finite || c.min < m.min) m.min = c.min;
        if (!m.finite || c.max > m.max) m.max = c.max;
        m.finite = true;
      }
      m.right = std::max(m.right, c.right);
      m.x = (m.left + m.right) / 2;
      continue;
    }
    ChartColumn next = c;
    // Whatever break a column had is dropped; a break stays only where space is left after the
    // column before.
    next.breakBefore = false;
    if (!merged.empty()) {
      const double end = merged.back().right;
      next.breakBefore = next.left > end + kEdgeTolerance;
      next.left = std::max(next.left, end);
      next.right = std::max(next.right, next.left);
      next.x = std::clamp(next.x, next.left, next.right);
    }
    merged.push_back(next);
  }
  return merged;
}

std::vector<ChartColumn> TimeAxis::stretchColumns(std::size_t k, const ChartSeries& series, double from, double to,
                                                  int pixelColumns) const {
  std::vector<ChartColumn> columns;
  const auto [begin, stop] = stretch(k);
  const int stretchFirst = static_cast<int>(begin) + 1;
  const int stretchLast = static_cast<int>(stop);
  // A stretch wholly outside the view gives no columns.
  if (x(stretchFirst) > to || x(stretchLast) < from) return columns;  // wholly beside the view
  const auto b = x_.begin() + static_cast<std::ptrdiff_t>(begin);
  const auto e = x_.begin() + static_cast<std::ptrdiff_t>(stop);
  const int inFirst = static_cast<int>(std::lower_bound(b, e, from - kEdgeTolerance) - x_.begin()) + 1;
  const int inLast = static_cast<int>(std::upper_bound(b, e, to + kEdgeTolerance) - x_.begin());
  // One row beyond each edge of the view, within the stretch, so the line runs on to the view's
  // edges.
  const int first = std::max(stretchFirst, inFirst - 1);
  const int last = std::min(stretchLast, inLast + 1);
  const double columnsPerSecond = pixelColumns / (to - from);
  for (int r = first; r <= last;) {
    const double at = x(r);
    // E.g. from 0 at 50 columns per second, a row at 3.01 s starts in bin 150, and its column ends
    // at 151/50 = 3.02 s.
    double bin = std::floor((at - from) * columnsPerSecond);
    double columnEnd = 0;  // where this column's pixel ends
    do {
      columnEnd = from + ++bin / columnsPerSecond;
    } while (columnEnd <= at);  // rounding must not leave the row beyond its own column
    // The column's rows: up to the last one before the pixel's end, and never across a break.
    int end = static_cast<int>(std::lower_bound(x_.begin() + (r - 1), e, columnEnd) - x_.begin());
    end = std::min(end, last);
    const auto gap = std::lower_bound(gapsAfter_.begin(), gapsAfter_.end(), r);
    // The first gap at or after r ends the column at the row before the silence.
    if (gap != gapsAfter_.end()) end = std::min(end, *gap);
    ChartColumn c = columnOf(r, end, series.extremes(r, end));
    c.left = left(r);
    c.right = right(end);
    c.x = (x(r) + x(end)) / 2;
    c.breakBefore = r > first && gapAfter(r - 1);
    columns.push_back(c);
    // At least one row further on each pass.
    r = end + 1;
  }
  return columns;
}

TimeTicks timeTicks(double from, double to, std::int64_t originMs, int maxTicks) {
  static constexpr std::array<std::int64_t, 25> kStepsMs{
      100,       200,       500,       1'000,      2'000,      5'000,      10'000,     15'000,     30'000,
      60'000,    120'000,   300'000,   600'000,    900'000,    1'800'000,  3'600'000,  7'200'000,  10'800'000,
      21'600'000, 43'200'000, 86'400'000, 172'800'000, 604'800'000, 2'592'000'000, 31'536'000'000};
  TimeTicks ticks;
  // Empty for a reversed or NaN view or no room for ticks.
  if (!(to >= from) || maxTicks < 1) return ticks;
  // Ceiling and floor keep every tick inside the view.
  const auto fromMs = originMs + static_cast<std::int64_t>(std::ceil(from * 1000));
  const auto toMs = originMs + static_cast<std::int64_t>(std::floor(to * 1000));
  std::int64_t step = kStepsMs.back();
  for (const std::int64_t s : kStepsMs) {
    // The tick count is bounded by span / step + 1: for 100 s and at most 8 ticks, 10 s gives 11
    // and 15 s gives 7, so the step is 15 s.
    if ((toMs - fromMs) / s + 1 <= maxTicks) {
      step = s;
      break;
    }
  }
  while ((toMs - fromMs) / step + 1 > maxTicks) step *= 2;  // beyond a year's step
  // The first multiple of the step at or after fromMs, counted from the epoch rather than the
  // origin, so 15 s ticks fall on :00, :15, :30 and :45 in UTC.
  for (std::int64_t t = floorDiv(fromMs + step - 1, step) * step; t <= toMs; t += step) {
    ticks.at.push_back(static_cast<double>(t - originMs) / 1000.0);
  }
  ticks.stepSeconds = static_cast<double>(step) / 1000.0;
  return ticks;
}

bool onDifferentDays(std::int64_t aMs, std::int64_t bMs) {
  constexpr std::int64_t kDayMs = 86'400'000;
  // Compares UTC days: -1 ms and 0 ms lie on different days.
  return floorDiv(aMs, kDayMs) != floorDiv(bMs, kDayMs);
}

std::string timeTickText(std::int64_t ms, double stepSeconds, bool spansDays) {
  using namespace std::chrono;
  constexpr std::int64_t kDayMs = 86'400'000;
  const std::int64_t day = floorDiv(ms, kDayMs);
  // floorDiv keeps inDay within 0..one day, also before the epoch.
  const std::int64_t inDay = ms - day * kDayMs;
  // Day count since the epoch turned into a civil date by std::chrono.
  const year_month_day date{sys_days{days{day}}};
  const auto d = static_cast<unsigned>(date.day());
  const auto m = static_cast<unsigned>(date.month());
  const int y = static_cast<int>(date.year());
  const auto hh = static_cast<int>(inDay / 3'600'000);
  const auto mm = static_cast<int>(inDay / 60'000 % 60);
  const auto ss = static_cast<int>(inDay / 1000 % 60);
  const auto tenths = static_cast<int>(inDay / 100 % 10);
  char text[40];
  // Steps of a day or more show only the date.
  if (stepSeconds >= 86400) {
    std::snprintf(text, sizeof text, "%02u.%02u.%04d", d, m, y);
    return text;
  }
  int at = 0;
  // snprintf returns the prefix's length, where the time then goes.
  if (spansDays) at = std::snprintf(text, sizeof text, "%02u.%02u. ", d, m);
  const auto rest = sizeof text - static_cast<std::size_t>(at);
  // E.g. 90'061'500 ms with a 0.5 s step reads 01:01:01.5, and with spansDays 02.01. 01:01:01.5.
  if (stepSeconds < 1) {
    std::snprintf(text + at, rest, "%02d:%02d:%02d.%d", hh, mm, ss, tenths);
  } else if (stepSeconds < 60) {
    std::snprintf(text + at, rest, "%02d:%02d:%02d", hh, mm, ss);
  } else {
    std::snprintf(text + at, rest, "%02d:%02d", hh, mm);
  }
  return text;
}

}  // namespace velmora4
