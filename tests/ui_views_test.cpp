// SPDX-License-Identifier: GPL-3.0-or-later
// The window's texts and the chart's arithmetic, as plain functions.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/ui_fakes.h"
#include "ui/commands/chart_image_command.h"
#include "ui/chart/chart_reduction.h"
#include "ui/chart/chart_scale.h"
#include "ui/chart/chart_statistics.h"
#include "ui/chart/field_chart.h"
#include "ui/commands/dialogs.h"
#include "ui/chart/record_keys.h"
#include "ui/window/view_texts.h"

namespace velmora4 {
namespace {

// The cases set when a stamp text labels its row: an empty text, one without "UTC", or one with
// "UTC" before its 14th character falls back to the row number. "UTC" at the 14th character or
// later is enough for the text to give a label.
TEST(ViewTexts, RowLabels) {
  EXPECT_EQ(rowLabel("\t04.02.2016 12:34:56.123 UTC", 7), "12:34");
  EXPECT_EQ(rowLabel("", 7), "7");
  EXPECT_EQ(rowLabel("\t12:00:00 UTC", 3), "3");        // "UTC" before its 14th character
  EXPECT_EQ(rowLabel("0123456789012UTC", 2), "01234");  // "UTC" exactly at the 14th
  EXPECT_EQ(rowLabel("no stamp text", 9), "9");
  // With seconds, for neighbouring labels that would read the same.
  EXPECT_EQ(rowLabel("\t04.02.2016 12:34:56.123 UTC", 7, true), "12:34:56");
  EXPECT_EQ(rowLabel("", 7, true), "7");
  // Each text is placed at its index (0, 1, 2, …), because m.size() is read before the pair is
  // added. Only the texts and their order then decide the outcome.
  const auto marks = [](std::initializer_list<const char*> texts) {
    std::vector<std::pair<double, QString>> m;
    for (const char* t : texts) m.emplace_back(m.size(), QString::fromLatin1(t));
    return m;
  };
  // Only two equal neighbours make labels repeat. Two empty texts do not count, so a chart without
  // stamps keeps its plain labels.
  EXPECT_TRUE(labelsRepeat(marks({"12:09", "12:10", "12:10"})));
  EXPECT_FALSE(labelsRepeat(marks({"12:10", "12:11", "12:10"})));  // only neighbours count
  EXPECT_FALSE(labelsRepeat(marks({"", ""})));
}

TEST(ViewTexts, CaptionsAndCounters) {
  // The unit goes after the caption's own trailing spaces: "Batt #1 Voltage  " plus " (V)". An
  // empty unit leaves the caption exactly as it is.
  EXPECT_EQ(frameCaption("Batt #1 Voltage  ", "V"), "Batt #1 Voltage   (V)");
  EXPECT_EQ(frameCaption("Quaternion 1     ", ""), "Quaternion 1     ");
  EXPECT_EQ(counterText(3, 120), "#3 / 120");
  EXPECT_EQ(recordHeader("QZ9ZQ-1", ""), "QZ9ZQ-1 -> ");
}

TEST(Selection, AnswerTextRoundTrip) {
  EXPECT_EQ(splitSelectionText("/d/a.kss"), QStringList{"/d/a.kss"});
  const QString several = selectionText({"/d/b.kss", "/d/A.kss"});
  // The shared folder comes first, then each file name, all separated by NUL characters. Splitting
  // puts the folder back in front of each name. For the folder "/", no second slash is added.
  EXPECT_EQ(several, QString("/d") + QChar(0) + "b.kss" + QChar(0) + "A.kss");
  EXPECT_EQ(splitSelectionText(QString("/") + QChar(0) + "x.kss" + QChar(0) + "y.kss"),
            (QStringList{"/x.kss", "/y.kss"}));
  // Each path comes back as chosen, wherever its folder is.
  const std::vector<QStringList> choices{
      {"/d/b.kss", "/d/A.kss"},
      {"/d/a/pass.kss", "/d/b/pass.kss"},
      {"/d/a/pass.kss", "/d/c/passb.kss", "/d/pass.kss"},
      {"/d/a/b/one.kss", "/d/a/two.kss"},
      {"/x.kss", "/y.kss"},
      {"/a/x.kss", "/b/y.kss"},
  };
  // Paths from different folders, nested ones, and a name that is a prefix of another must each
  // survive the round trip unchanged.
  for (const QStringList& paths : choices) {
    EXPECT_EQ(splitSelectionText(selectionText(paths)), paths) << paths.join(' ').toStdString();
  }
}

// A single peak (250) or dip (-40) among 10000 rows must survive reduction to 600 columns, so each
// column keeps its own min and max. A NaN at row 11 must not spoil its column.
TEST(ChartReduction, KeepsEveryPeakAndDip) {
  std::vector<double> values(10000, 1.0);
  values[4321] = 250;
  values[8765] = -40;
  values[10] = std::nan("");
  const auto columns = reduceToColumns(values, 600);
  ASSERT_EQ(columns.size(), 600u);
  EXPECT_EQ(columns.front().firstRow, 1);
  EXPECT_EQ(columns.back().lastRow, 10000);
  double top = 0, bottom = 0;
  for (std::size_t c = 0; c < columns.size(); ++c) {
    // Columns cover the 1-based rows with no gap and no overlap: each one starts right after the
    // previous one's last row.
    if (c > 0) EXPECT_EQ(columns[c].firstRow, columns[c - 1].lastRow + 1);  // no row lost
    top = std::max(top, columns[c].max);
    bottom = std::min(bottom, columns[c].min);
  }
  EXPECT_EQ(top, 250);
  EXPECT_EQ(bottom, -40);
  // Fewer rows than columns: one column per row.
  EXPECT_EQ(reduceToColumns(std::vector<double>{3, 1, 2}, 600).size(), 3u);
  // A column whose rows hold no finite number is marked not finite.
  EXPECT_FALSE(reduceToColumns(std::vector<double>{std::nan("")}, 600)[0].finite);
}

TEST(ChartReduction, LabelRowsSpreadFromFirstToLast) {
  // Eight label rows are spread evenly from 1 to 10000 and rounded, with a step of 9999/7 ≈
  // 1428.43. That gives 1 + 1428.43 → 1429 and 1 + 2856.86 → 2858. With fewer rows than labels,
  // each row gets one.
  EXPECT_EQ(labelRows(10000, 8), (std::vector<int>{1, 1429, 2858, 4286, 5715, 7143, 8572, 10000}));
  EXPECT_EQ(labelRows(3, 8), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(labelRows(1, 8), (std::vector<int>{1}));
  EXPECT_TRUE(labelRows(0, 8).empty());
}

TEST(ChartScale, ZoomAndPanStayInsideTheRows) {
  struct Case {
    const char* name;
    RowSpan view;
    double factor, anchor, pan;
    int rows;
    RowSpan expected;
  };
  // The anchor keeps its place in the view. Trace "no closer than four rows": a width of 6 scaled
  // by 0.1 gives 0.6, which is raised to 4. The anchor 12.5 sat at 1/3 of the way from 10.5, so
  // the view starts at 12.5 − 4/3 ≈ 11.1667 and ends at 15.1667. Panning keeps the width and stops
  // at 0.5 or at rows + 0.5.
  const Case cases[] = {
      {"zoom in around the middle", {0.5, 400.5}, 0.5, 200.5, 0, 400, {100.5, 300.5}},
      {"zoom in at the left edge", {0.5, 400.5}, 0.5, 0.5, 0, 400, {0.5, 200.5}},
      {"no closer than four rows", {10.5, 16.5}, 0.1, 12.5, 0, 400, {11.166666666666666, 15.166666666666666}},
      {"no wider than all rows", {100.5, 300.5}, 5, 200, 0, 400, {0.5, 400.5}},
      {"fewer rows than four", {0.5, 3.5}, 0.5, 2, 0, 3, {0.5, 3.5}},
      {"pan past the right end", {100.5, 300.5}, 1, 0, 500, 400, {200.5, 400.5}},
      {"pan past the left end", {100.5, 300.5}, 1, 0, -500, 400, {0.5, 200.5}},
      {"an empty chart", {0.5, 1.5}, 0.5, 1, 3, 0, {0.5, 1.5}},
      {"a view wider than a shorter run", {0.5, 60.5}, 1, 0, 0, 25, {0.5, 25.5}},
  };
  for (const Case& c : cases) {
    const RowSpan got = panned(zoomed(c.view, c.factor, c.anchor, c.rows), c.pan, c.rows);
    EXPECT_NEAR(got.from, c.expected.from, 1e-9) << c.name;
    EXPECT_NEAR(got.to, c.expected.to, 1e-9) << c.name;
  }
  // Even with no rows the span is one row wide, so zoom and pan always work on a non-empty width.
  EXPECT_EQ(allRows(0), (RowSpan{0.5, 1.5}));
  EXPECT_EQ(allRows(400), (RowSpan{0.5, 400.5}));
}

// A row is shown when its centre is inside the view or on its edge, i.e. when at least half of
// its bar is in view.
TEST(ChartScale, RowsInViewAreThoseWhoseCentreIsShown) {
  struct Case {
    const char* name;
    RowSpan view;
    int rows;
    RowRange expected;
  };
  // Row r is centred at r. In "just under half a row", centre 10 is left of 10.51 and drops out,
  // while 20 is inside 20.49 and stays. An empty result has first past last, like {1, 0} and {11,
  // 10}.
  const Case cases[] = {
      {"all rows", {0.5, 60.5}, 60, {1, 60}},
      {"centres inside", {9.7, 20.2}, 60, {10, 20}},
      {"edges on centres count both rows", {10, 20}, 60, {10, 20}},
      {"a rounding error off a centre still counts", {10 + 1e-12, 20 - 1e-12}, 60, {10, 20}},
      {"just under half a row does not", {10.51, 20.49}, 60, {11, 20}},
      {"kept within the rows", {0.5, 60.5}, 25, {1, 25}},
      {"no rows", {0.5, 1.5}, 0, {1, 0}},
      {"no centre in a narrow view", {10.2, 10.8}, 60, {11, 10}},
  };
  for (const Case& c : cases) EXPECT_EQ(rowsInView(c.view, c.rows), c.expected) << c.name;
}

// Cut where the polyline crosses an edge, so that a drawing that does not clip shows what the
// plot shows.
TEST(ChartScale, SeriesAreCutAtTheViewsEdges) {
  using Points = QList<QPointF>;
  struct Case {
    const char* name;
    Points points;
    double from, to;
    Points expected;
  };
  // The cut points are interpolated on the line: the segment (0,0)–(2,4) meets x = 1 at y = 2. A
  // point already on an edge is not added a second time.
  const Case cases[] = {
      {"inside stays", {{1, 5}, {2, 6}}, 0.5, 2.5, {{1, 5}, {2, 6}}},
      {"a line cut at both edges", {{0, 0}, {2, 4}, {4, 0}}, 1, 3, {{1, 2}, {2, 4}, {3, 2}}},
      {"a bar step cut on its flat top", {{0.5, 3}, {1.5, 3}, {1.5, 7}, {2.5, 7}}, 1, 2, {{1, 3}, {1.5, 3}, {1.5, 7}, {2, 7}}},
      {"one segment across the whole view", {{0, 0}, {10, 10}}, 4, 6, {{4, 4}, {6, 6}}},
      {"points on the edges are kept once", {{1, 1}, {2, 2}, {3, 3}}, 1, 3, {{1, 1}, {2, 2}, {3, 3}}},
      {"all outside", {{5, 1}, {6, 1}}, 1, 3, {}},
      {"nothing", {}, 1, 3, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(clippedToSpan(c.points, c.from, c.to), c.expected) << c.name;
}

TEST(ChartScale, ValueRangeReachesZeroForBarsAndPadsASingleValue) {
  const double nan = std::nan("");
  struct Case {
    const char* name;
    std::vector<double> values;
    bool bars;
    ValueRange expected;
  };
  // Bars always take in zero. A single value v is padded by a tenth of itself, so 5 gives
  // 4.5..5.5. All zeros give -1..1, and no finite value gives 0..1.
  const Case cases[] = {
      {"bars from zero", {7.9, 8.2, 8.0}, true, {0, 8.2}},
      {"a line spans the data", {7.9, 8.2, 8.0}, false, {7.9, 8.2}},
      {"negative bars reach up to zero", {-3, -1}, true, {-3, 0}},
      {"one value, padded by a tenth", {5, 5}, false, {4.5, 5.5}},
      {"all zero, centred", {0, 0}, false, {-1, 1}},
      {"no number at all", {nan}, true, {0, 1}},
      {"no rows", {}, false, {0, 1}},
      {"not-a-number left out", {nan, 2, 4}, false, {2, 4}},
  };
  for (const Case& c : cases) EXPECT_EQ(valueRange(c.values, c.bars), c.expected) << c.name;
}

TEST(ChartScale, ReadableTicksHoldTheRangeWithinTheLabelsThereIsRoomFor) {
  struct Case {
    const char* name;
    ValueRange range;
    int mostTicks;
    AxisTicks expected;
  };
  // count is the number of labels, not of steps. For bars 0..8.2 with at most 5 labels, the step
  // is 5, giving 0, 5, 10. At least two labels are always given, even for an empty span.
  const Case cases[] = {
      {"bars from zero", {0, 8.2}, 5, {0, 10, 3}},
      {"a narrow line", {7.9, 8.2}, 5, {7.9, 8.2, 4}},
      {"negative bars", {-3, 0}, 5, {-3, 0, 4}},
      {"two labels, a wider step", {0.3, 0.8}, 2, {0, 1, 2}},
      {"two labels across zero: the rounded ends", {-0.1, 0.05}, 2, {-0.1, 0.1, 2}},
      {"three labels across zero", {-0.1, 0.05}, 3, {-0.1, 0.1, 3}},
      {"fewer asked than two", {0, 500}, 1, {0, 500, 2}},
      {"no span", {1, 1}, 5, {1, 1, 2}},
  };
  for (const Case& c : cases) {
    const AxisTicks got = readableTicks(c.range, c.mostTicks);
    EXPECT_NEAR(got.lo, c.expected.lo, 1e-12) << c.name;
    EXPECT_NEAR(got.hi, c.expected.hi, 1e-12) << c.name;
    EXPECT_EQ(got.count, c.expected.count) << c.name;
  }
}

TEST(ChartScale, LabelsStayInThePlotAndNeverOverlap) {
  // Centred under their rows, the first allowed half over the left edge, the last kept inside.
  const auto spread = placeLabels(std::vector<double>{100, 200, 395}, std::vector<double>{30, 30, 30}, 100, 400);
  ASSERT_EQ(spread.size(), 3u);
  EXPECT_DOUBLE_EQ(spread[0].left, 85);
  EXPECT_DOUBLE_EQ(spread[1].left, 185);
  EXPECT_DOUBLE_EQ(spread[2].left, 370);
  for (const LabelPlace& p : spread) EXPECT_TRUE(p.visible);
  // Crowded: one that would overlap the last shown one is left out.
  const auto crowded = placeLabels(std::vector<double>{100, 110, 140}, std::vector<double>{30, 30, 30}, 100, 400);
  EXPECT_TRUE(crowded[0].visible);
  EXPECT_FALSE(crowded[1].visible);
  EXPECT_TRUE(crowded[2].visible);
  // A plot narrower than its label: placed, never out of order.
  const auto narrow = placeLabels(std::vector<double>{10}, std::vector<double>{40}, 0, 20);
  // Keeping the label inside the right edge wins over centring it: 20 − 40 = −20.
  EXPECT_DOUBLE_EQ(narrow[0].left, -20);
}

// The name's own .png or .svg decides; any other name takes the chosen type and its extension.
TEST(RecordKeys, EachKeyLeadsToARecordOfTheRun) {
  const struct {
    int key, current, count, screenful;
    std::optional<int> want;
  } cases[] = {
      {Qt::Key_Right, 5, 10, 4, 6},     {Qt::Key_Left, 5, 10, 4, 4},       {Qt::Key_Right, 10, 10, 4, 10},
      {Qt::Key_Left, 1, 10, 4, 1},      {Qt::Key_PageDown, 5, 10, 4, 9},   {Qt::Key_PageUp, 5, 10, 4, 1},
      {Qt::Key_PageDown, 8, 10, 4, 10}, {Qt::Key_PageDown, 5, 10, 0, 6},   {Qt::Key_Home, 7, 10, 4, 1},
      {Qt::Key_End, 2, 10, 4, 10},      {Qt::Key_Right, 0, 0, 4, std::nullopt},
      {Qt::Key_Up, 5, 10, 4, std::nullopt}, {Qt::Key_A, 5, 10, 4, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(recordForKey(c.key, c.current, c.count, c.screenful), c.want) << c.key << " from " << c.current;
  }
}

TEST(ChartStatistics, NumbersInTheFieldsKindOrCounts) {
  const double nan = std::nan("");
  const struct {
    std::vector<double> values;
    DisplayKind kind;
    int first, last;
    const char* want;
  } cases[] = {
      {{7.2, 8.4, 7.8}, DisplayKind::TwoDecimals, 4, 6, "#4-6: min 7,20  mean 7,80  max 8,40"},
      {{3, 4}, DisplayKind::PlainNumber, 1, 2, "#1-2: min 3  mean 3,50  max 4"},
      {{-1.005, nan, 2}, DisplayKind::TwoDecimals, 9, 11, "#9-11: min -1,00  mean 0,50  max 2,00  (1 not numbers)"},
      {{nan}, DisplayKind::TwoDecimals, 3, 3, "#3: no numbers"},
      {{1, 0, 1, 0.5}, DisplayKind::OnOff, 1, 4, "#1-4: ON 2  OFF 1  (1 neither)"},
      {{20, 21}, DisplayKind::NotAvailable, 1, 2, "#1-2: 2 frames, n/a"},
      {{}, DisplayKind::TwoDecimals, 1, 0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(statisticsText(statisticsOf(c.values), c.kind, c.first, c.last, ","), c.want) << c.want;
  }
  // Frames that are no one run of records are named by their count and times.
  constexpr std::int64_t kNoon = 1454587200000;  // 04.02.2016 12:00 UTC
  // Times are shown to the second: noon + 390066 ms reads 12:06:30, and + 550454 ms reads
  // 12:09:10.
  EXPECT_EQ(statisticsText(statisticsOf(std::vector<double>{3, 4}), DisplayKind::PlainNumber,
                           framesInTimeText(58, kNoon + 390'066, kNoon + 550'454), ","),
            "58 frames 12:06:30-12:09:10: min 3  mean 3,50  max 4");
  EXPECT_EQ(framesInTimeText(1, kNoon, kNoon + 400), "1 frame 12:00:00");
  // When the frames span midnight, both ends also show their dates: 43190000 ms after noon is
  // 23:59:50.
  EXPECT_EQ(framesInTimeText(2, kNoon + 43'190'000, kNoon + 43'210'000),
            "2 frames 04.02.2016 23:59:50-05.02.2016 00:00:10");
}

TEST(ChartImage, FormatFromTheNameElseFromTheChosenType) {
  const QString png = kChartImageFilters[0];
  const QString svg = kChartImageFilters[1];
  struct Case {
    QString chosen, filter;
    ChartImageTarget expected;
  };
  // An extension in the file name decides the format, in any letter case. Otherwise the chosen
  // filter's extension is appended, so "c.kss" becomes "c.kss.svg". An empty filter falls back to
  // PNG.
  const Case cases[] = {
      {"/d/c.png", png, {"/d/c.png", ChartImageFormat::Png}},
      {"/d/c.svg", png, {"/d/c.svg", ChartImageFormat::Svg}},
      {"/d/c.PNG", svg, {"/d/c.PNG", ChartImageFormat::Png}},
      {"/d/c.Svg", png, {"/d/c.Svg", ChartImageFormat::Svg}},
      {"/d/c", svg, {"/d/c.svg", ChartImageFormat::Svg}},
      {"/d/c", png, {"/d/c.png", ChartImageFormat::Png}},
      {"/d/c.kss", svg, {"/d/c.kss.svg", ChartImageFormat::Svg}},
      {"/d.svg/c", "", {"/d.svg/c.png", ChartImageFormat::Png}},  // a folder's name says nothing
  };
  for (const Case& c : cases) EXPECT_EQ(chartImageTarget(c.chosen, c.filter), c.expected) << c.chosen.toStdString() << " " << c.filter.toStdString();
  EXPECT_EQ(filterExtension(png), "png");
  // The first pattern's extension is taken, so "jpeg" wins over "jpg". A bare "*" gives an empty
  // extension.
  EXPECT_EQ(filterExtension("Pictures (*.jpeg *.jpg)"), "jpeg");
  EXPECT_EQ(filterExtension("All Files (*)"), "");
}

}  // namespace
}  // namespace velmora4
