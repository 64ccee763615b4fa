// View > Passes: the run's passes as the command line tells them, and a pass chosen zooms the
// chart to it.
#include <gtest/gtest.h>

#include <sstream>

#include "report/pass_report.h"
#include "tests/test_support.h"
#include "tests/window_driver.h"
#include "tools/sample_log.h"
#include "ui/chart/field_chart.h"
#include "ui/window/form1.h"

namespace velmora4 {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

TEST(PassesWindow, ListsThePassesAndZoomsToTheOneChosen) {
  test::TempDir dir;
  const sample::PassesLog log = sample::generatePasses(test::threePasses());
  test::writeFile(dir.file("station.kss"), log.bytes);
  DecodingState state;
  Form1 form(state, {.settingsFile = q(dir.file("conf.ini"))});
  test::WindowDriver window(form);
  form.show();
  form.openFiles(QStringList{q(dir.file("station.kss"))});
  EXPECT_TRUE(window.status().endsWith(QStringLiteral(" \u2014 3 passes"))) << window.status().toStdString();

  // The figures the plan gives, in the command line's columns; damage placed by its stamps.
  const std::vector<PassFigures> want = sample::passFigures(log.truth);
  std::ostringstream csv;
  writePassesCsv(csv, want, ".");
  QStringList lines = QString::fromStdString(csv.str()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  for (QString& line : lines) line.replace(QLatin1Char(';'), QLatin1Char('|'));
  window.openPasses();
  EXPECT_TRUE(window.passesShown());
  EXPECT_EQ(window.passLines(), lines);

  window.choosePass(1);
  EXPECT_EQ(window.position(), want[1].firstRecord);
  const auto [from, to] = window.chart().visibleRows();
  EXPECT_EQ(from, want[1].firstRecord - 0.5);
  EXPECT_EQ(to, want[1].lastRecord + 0.5);
  // On the time axis too: the pass's records fill the view.
  window.switchTimeAxis();
  window.choosePass(2);
  EXPECT_EQ(window.position(), want[2].firstRecord);
  const ShownFrames shown = window.chart().shownFrames();
  ASSERT_EQ(shown.runs.size(), 1u);
  EXPECT_EQ(shown.runs.front(), (RowRange{want[2].firstRecord, want[2].lastRecord}));

  // A new run empties the list, and fills it with its own.
  form.openFiles(QStringList{q(std::string(VELMORA4_SOURCE_DIR) + "/examples/pass1.kss")});
  EXPECT_EQ(window.passLines().size(), 2);
  EXPECT_FALSE(window.status().contains("passes"));
}

}  // namespace
}  // namespace velmora4
