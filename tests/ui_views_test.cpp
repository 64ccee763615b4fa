// The window's texts and the chart's reduction, as plain functions.
#include <gtest/gtest.h>

#include "chart_reduction.h"
#include "dialogs.h"
#include "view_texts.h"

namespace velmora4 {
namespace {

TEST(ViewTexts, RowLabels) {
  EXPECT_EQ(rowLabel("\t04.02.2016 12:34:56.123 UTC", 7), "12:34");
  EXPECT_EQ(rowLabel("", 7), "7");
  EXPECT_EQ(rowLabel("\t12:00:00 UTC", 3), "3");        // "UTC" before its 14th character
  EXPECT_EQ(rowLabel("0123456789012UTC", 2), "01234");  // "UTC" exactly at the 14th
  EXPECT_EQ(rowLabel("no stamp text", 9), "9");
}

TEST(ViewTexts, CaptionsAndCounters) {
  EXPECT_EQ(frameCaption("Batt #1 Voltage  ", "V"), "Batt #1 Voltage   (V)");
  EXPECT_EQ(frameCaption("Quaternion 1     ", ""), "Quaternion 1     ");
  EXPECT_EQ(counterText(3, 120), "#3 / 120");
  EXPECT_EQ(recordHeader("QZ9ZQ-1", ""), "QZ9ZQ-1 -> ");
}

TEST(Selection, AnswerTextRoundTrip) {
  EXPECT_EQ(splitSelectionText("/d/a.kss"), QStringList{"/d/a.kss"});
  const QString several = selectionText({"/d/b.kss", "/d/A.kss"});
  EXPECT_EQ(several, QString("/d") + QChar(0) + "b.kss" + QChar(0) + "A.kss");
  EXPECT_EQ(splitSelectionText(several), (QStringList{"/d/b.kss", "/d/A.kss"}));
  EXPECT_EQ(splitSelectionText(QString("/") + QChar(0) + "x.kss" + QChar(0) + "y.kss"),
            (QStringList{"/x.kss", "/y.kss"}));
}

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
    if (c > 0) EXPECT_EQ(columns[c].firstRow, columns[c - 1].lastRow + 1);  // no row lost
    top = std::max(top, columns[c].max);
    bottom = std::min(bottom, columns[c].min);
  }
  EXPECT_EQ(top, 250);
  EXPECT_EQ(bottom, -40);
  // Fewer rows than columns: one column per row.
  EXPECT_EQ(reduceToColumns(std::vector<double>{3, 1, 2}, 600).size(), 3u);
  EXPECT_FALSE(reduceToColumns(std::vector<double>{std::nan("")}, 600)[0].finite);
}

TEST(ChartReduction, LabelRowsSpreadFromFirstToLast) {
  EXPECT_EQ(labelRows(10000, 8), (std::vector<int>{1, 1429, 2858, 4286, 5715, 7143, 8572, 10000}));
  EXPECT_EQ(labelRows(3, 8), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(labelRows(1, 8), (std::vector<int>{1}));
  EXPECT_TRUE(labelRows(0, 8).empty());
}

}  // namespace
}  // namespace velmora4
