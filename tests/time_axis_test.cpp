// SPDX-License-Identifier: GPL-3.0-or-later
// The chart's time axis as plain tables: records placed by their stamps, the record under a
// time, the records a span shows, pixel columns that keep a break empty, and the tick texts.
#include <gtest/gtest.h>

#include <cmath>

#include "ui/chart/chart_scale.h"
#include "ui/chart/time_axis.h"

namespace velmora4 {
namespace {

std::string at(const char* hhmmss) { return std::string("04.02.2016 ") + hhmmss + ".000 UTC"; }

constexpr double kThird = 20.0 / 3;  // 20 s over three records

// Records 1-2 before any stamp, 3-4 share a stamp, 5 has a stamp that cannot be read, 6 ends a
// pass; 7-8 share the next pass's stamp.
struct TwoPasses {
  std::vector<std::string> stamps{"", at("12:00:00"), "04.02.2016 12:00:99.000 UTC", at("12:00:20"), at("12:30:00")};
  std::vector<std::uint32_t> rows{0, 0, 1, 1, 2, 3, 4, 4};
};

// The runs of a span's rows, as {first, last} pairs.
std::vector<std::pair<int, int>> runsIn(const TimeAxis& axis, double from, double to) {
  return axis.rowsIn(from, to).runs;
}

TEST(TimeAxis, RecordsTakeTheirStampsTimesAndLieEvenlyBetween) {
  const TwoPasses pass;
  const struct {
    const char* name;
    std::vector<std::string> stamps;
    std::vector<std::uint32_t> rows;
    std::vector<double> x;  // empty: no time axis
    double spacing;
  } cases[] = {
      // The median spacing of the stamps (20 s over 3 records; the pass break's is not typical)
      // places the records before the first stamp, those sent just before the break, and those
      // after the last usable stamp.
      {"gap, shared, unusable and early stamps", pass.stamps, pass.rows,
       {-2 * kThird, -kThird, 0, kThird, 2 * kThird, 20, 1800, 1800 + kThird}, kThird},
      {"one stamp for all: a second apart", {at("12:00:00")}, {0, 0, 0}, {0, 1, 2}, 1},
      {"a stamp each", {at("12:00:00"), at("12:00:10"), at("12:00:30")}, {0, 1, 2}, {0, 10, 30}, 10},
      {"the same text in two stamp frames is one time", {at("12:00:00"), at("12:00:00"), at("12:00:04")},
       {0, 1, 2}, {0, 2, 4}, 2},
      {"no stamp at all", {""}, {0, 0, 0}, {}, 1},
      {"only stamps that cannot be read", {"12:00 UTC", "31.02.2016 12:00:00 UTC"}, {0, 1}, {}, 1},
      {"no records", {}, {}, {}, 1},
  };
  for (const auto& c : cases) {
    const TimeAxis axis = TimeAxis::fromStamps(c.stamps, c.rows);
    ASSERT_EQ(axis.usable(), !c.x.empty()) << c.name;
    ASSERT_EQ(axis.rows(), static_cast<int>(c.x.size())) << c.name;
    EXPECT_NEAR(axis.spacing(), c.spacing, 1e-9) << c.name;
    for (int r = 1; r <= axis.rows(); ++r) EXPECT_NEAR(axis.x(r), c.x[static_cast<std::size_t>(r - 1)], 1e-9) << c.name << " row " << r;
  }
  EXPECT_EQ(TimeAxis::fromStamps(pass.stamps, pass.rows).originMs(), 1454587200000);  // 04.02.2016 12:00 UTC
}

TEST(TimeAxis, ABreakSeparatesRowsBarsAndHovering) {
  const TwoPasses pass;
  const TimeAxis axis = TimeAxis::fromStamps(pass.stamps, pass.rows);
  for (int r = 1; r <= axis.rows(); ++r) EXPECT_EQ(axis.gapAfter(r), r == 6) << r;
  // Bars meet halfway between neighbours, and end half a typical spacing away from a break.
  EXPECT_NEAR(axis.right(3), kThird / 2, 1e-9);
  EXPECT_NEAR(axis.left(4), kThird / 2, 1e-9);
  EXPECT_NEAR(axis.right(6), 20 + kThird / 2, 1e-9);
  EXPECT_NEAR(axis.left(7), 1800 - kThird / 2, 1e-9);
  EXPECT_NEAR(axis.all().first, -2.5 * kThird, 1e-9);
  EXPECT_NEAR(axis.all().second, 1800 + 1.5 * kThird, 1e-9);

  const struct {
    double x;
    int row;
  } hovers[] = {{-100, 0}, {-2 * kThird, 1}, {0.1, 3}, {kThird / 2 - 0.01, 3}, {kThird / 2 + 0.01, 4},
                {20 + kThird / 2 - 0.01, 6}, {20 + kThird, 0}, {900, 0}, {1799, 7}, {1800 + 1.4 * kThird, 8},
                {1900, 0}};
  for (const auto& h : hovers) EXPECT_EQ(axis.rowAt(h.x), h.row) << h.x;

  const struct {
    double from, to;
    std::vector<std::pair<int, int>> runs;
  } spans[] = {{0, 20, {{3, 6}}}, {-100, 5000, {{1, 8}}}, {100, 1000, {}}, {20 + 1e-9, 1800 - 1e-9, {{6, 7}}}, {1, 6, {}}};
  for (const auto& s : spans) EXPECT_EQ(runsIn(axis, s.from, s.to), s.runs) << s.from << ".." << s.to;
  // Fractional rows, for zooming around a row: between two rows' times, and on beyond the ends.
  EXPECT_NEAR(axis.xOf(6.5), 910, 1e-9);
  EXPECT_NEAR(axis.xOf(0.5), -2.5 * kThird, 1e-9);
  EXPECT_NEAR(axis.xOf(8.5), 1800 + 1.5 * kThird, 1e-9);
}

// Binned by time, a column never holds rows from both sides of a break, and the bars drawn from
// the columns lie flat at zero across it.
TEST(TimeAxis, ColumnsKeepTheBreakEmpty) {
  const TwoPasses pass;
  const TimeAxis axis = TimeAxis::fromStamps(pass.stamps, pass.rows);
  const std::vector<double> values{1, 2, 3, 4, 5, 6, 7, 8};
  for (const int pixels : {2, 20, 600}) {
    const auto [from, to] = axis.all();
    const std::vector<ChartColumn> columns = axis.reduceToColumns(ChartSeries(values), from, to, pixels);
    ASSERT_FALSE(columns.empty()) << pixels;
    EXPECT_EQ(columns.front().firstRow, 1);
    EXPECT_EQ(columns.back().lastRow, 8);
    QList<QPointF> upper;
    QList<QPointF> lower;
    for (std::size_t k = 0; k < columns.size(); ++k) {
      const ChartColumn& c = columns[k];
      if (k > 0) EXPECT_EQ(c.firstRow, columns[k - 1].lastRow + 1) << pixels;
      EXPECT_FALSE(c.firstRow <= 6 && c.lastRow >= 7) << pixels;
      EXPECT_EQ(c.breakBefore, c.firstRow == 7) << pixels;
      EXPECT_DOUBLE_EQ(c.max, c.lastRow);  // rising values: each column's last row is its top
      EXPECT_DOUBLE_EQ(c.left, axis.left(c.firstRow));
      EXPECT_DOUBLE_EQ(c.right, axis.right(c.lastRow));
      appendBar(upper, lower, c, c.max, 0);
    }
    for (const QPointF& p : upper) {
      if (p.x() > axis.right(6) && p.x() < axis.left(7)) ADD_FAILURE() << "a bar inside the break at " << p.x();
    }
    // Only the drop to zero and the rise back stand on the break's edges.
    EXPECT_TRUE(upper.contains(QPointF(axis.right(6), 0)));
    EXPECT_TRUE(upper.contains(QPointF(axis.left(7), 0)));
  }
  // A zoomed view takes the rows in it and one beyond each side, so lines run on to the edges.
  const std::vector<ChartColumn> zoomed = axis.reduceToColumns(ChartSeries(values), 1, 10, 100);
  ASSERT_EQ(zoomed.size(), 3u);
  EXPECT_EQ(zoomed.front().firstRow, 3);
  EXPECT_EQ(zoomed.back().lastRow, 5);
  EXPECT_TRUE(TimeAxis().reduceToColumns(ChartSeries(values), 0, 1, 100).empty());
}

// Two logs of one pass, the second begun 20 s after the first and opened after it: records 1-6
// at 0, 15, ... 75 s, records 7-12 at 20, 35, ... 95 s. Each keeps its own times.
TEST(TimeAxis, OverlappingLogsKeepTheirOwnTimes) {
  std::vector<std::string> stamps;
  std::vector<std::uint32_t> rows;
  for (const char* stamp : {"12:00:00", "12:00:30", "12:01:00", "12:00:20", "12:00:50", "12:01:20"}) {
    stamps.push_back(at(stamp));
    rows.insert(rows.end(), 2, static_cast<std::uint32_t>(stamps.size() - 1));
  }
  const TimeAxis axis = TimeAxis::fromStamps(stamps, rows);
  ASSERT_EQ(axis.stretches(), 2);
  EXPECT_NEAR(axis.spacing(), 15, 1e-9);  // the step back is no spacing
  for (int r = 1; r <= 12; ++r) {
    EXPECT_NEAR(axis.x(r), r <= 6 ? 15 * (r - 1) : 20 + 15 * (r - 7), 1e-9) << r;
    EXPECT_EQ(axis.gapAfter(r), r == 6) << r;  // no bar or line runs back in time
  }
  EXPECT_NEAR(axis.all().first, -7.5, 1e-9);
  EXPECT_NEAR(axis.all().second, 102.5, 1e-9);

  const struct {
    double from, to;
    std::vector<std::pair<int, int>> runs;
    double earliest, latest;
  } spans[] = {
      {25, 55, {{3, 4}, {8, 9}}, 30, 50},  // a run in each log
      {76, 100, {{11, 12}}, 80, 95},       // the first log ended before
      {0, 100, {{1, 12}}, 0, 95},          // runs that meet are one
      {61, 64, {}, 0, 0},
  };
  for (const auto& s : spans) {
    const RowsInTime in = axis.rowsIn(s.from, s.to);
    EXPECT_EQ(in.runs, s.runs) << s.from;
    if (in.empty()) continue;
    EXPECT_EQ(in.earliest, s.earliest) << s.from;
    EXPECT_EQ(in.latest, s.latest) << s.from;
  }
  EXPECT_EQ(axis.rowsIn(25, 55).count(), 4);
  // Where bars of both logs lie, the record nearest in time.
  EXPECT_EQ(axis.rowAt(36), 8);
  EXPECT_EQ(axis.rowAt(29), 3);
  EXPECT_EQ(axis.rowAt(100), 12);
  EXPECT_EQ(axis.rowAt(-20), 0);

  // Columns rise in time: those of one pixel are one, with the extremes of both logs' rows.
  const std::vector<double> values{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  for (const int pixels : {5, 11, 600}) {
    const std::vector<ChartColumn> columns = axis.reduceToColumns(ChartSeries(values), -7.5, 102.5, pixels);
    ASSERT_FALSE(columns.empty()) << pixels;
    double lo = columns.front().min;
    double hi = columns.front().max;
    for (std::size_t k = 1; k < columns.size(); ++k) {
      EXPECT_GE(columns[k].left, columns[k - 1].right - 1e-9) << pixels << " column " << k;
      EXPECT_GE(columns[k].x, columns[k - 1].x) << pixels << " column " << k;
      lo = std::min(lo, columns[k].min);
      hi = std::max(hi, columns[k].max);
    }
    EXPECT_EQ(lo, 1) << pixels;
    EXPECT_EQ(hi, 12) << pixels;
  }

  // Logs without end, each going back: past kMostStretches a stamp that goes back is not used,
  // so that a query costs at most that many searches.
  std::vector<std::string> many;
  std::vector<std::uint32_t> manyRows;
  for (int k = 0; k < 3 * kMostStretches; ++k) {
    for (const char* stamp : {"12:00:00", "12:00:10"}) {
      many.push_back(at(stamp));
      manyRows.push_back(static_cast<std::uint32_t>(many.size() - 1));
    }
  }
  EXPECT_EQ(TimeAxis::fromStamps(many, manyRows).stretches(), kMostStretches);
}

TEST(TimeAxis, TicksAreWholeStepsInUtcWithReadableTexts) {
  const std::int64_t noon = 1454587200000;  // 04.02.2016 12:00:00 UTC
  const struct {
    double from, to;
    double step;
    std::vector<double> at;
  } cases[] = {
      {0, 3600, 600, {0, 600, 1200, 1800, 2400, 3000, 3600}},
      {-1, 29, 5, {0, 5, 10, 15, 20, 25}},
      {0.05, 1.2, 0.2, {0.2, 0.4, 0.6, 0.8, 1.0, 1.2}},
      {0, 86400 * 3, 43200, {0, 43200, 86400, 129600, 172800, 216000, 259200}},
      {0, 86400 * 40, 86400 * 7, {}},  // weeks counted from 1970, a Thursday
  };
  for (const auto& c : cases) {
    const TimeTicks ticks = timeTicks(c.from, c.to, noon, 8);
    EXPECT_DOUBLE_EQ(ticks.stepSeconds, c.step) << c.from << ".." << c.to;
    EXPECT_LE(ticks.at.size(), 8u);
    if (!c.at.empty()) {
      ASSERT_EQ(ticks.at.size(), c.at.size()) << c.from << ".." << c.to;
      for (std::size_t k = 0; k < c.at.size(); ++k) EXPECT_NEAR(ticks.at[k], c.at[k], 1e-9);
    }
  }

  const std::int64_t t = noon + ((34 * 60 + 56) * 1000) + 700;  // 12:34:56.7
  const struct {
    std::int64_t ms;
    double step;
    bool spansDays;
    const char* text;
  } texts[] = {
      {t, 10, false, "12:34:56"},       {t, 0.5, false, "12:34:56.7"},  {t, 300, false, "12:34"},
      {t, 300, true, "04.02. 12:34"},   {t, 86400, true, "04.02.2016"}, {-1000, 1, false, "23:59:59"},
      {-1000, 86400, false, "31.12.1969"},
  };
  for (const auto& x : texts) EXPECT_EQ(timeTickText(x.ms, x.step, x.spansDays), x.text) << x.text;
  EXPECT_TRUE(onDifferentDays(noon, noon + 12 * 3600 * 1000));
  EXPECT_FALSE(onDifferentDays(noon, noon + 12 * 3600 * 1000 - 1));
  EXPECT_TRUE(onDifferentDays(-1, 0));
}

}  // namespace
}  // namespace velmora4
