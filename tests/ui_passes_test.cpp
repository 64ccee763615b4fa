// SPDX-License-Identifier: GPL-3.0-or-later
// View > Passes: the run's passes as the command line tells them, and a pass chosen zooms the
// chart to it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QKeyEvent>
#include <QTableWidget>
#include <filesystem>
#include <sstream>

#include "report/pass_report.h"
#include "tests/test_support.h"
#include "tests/ui_fakes.h"
#include "tests/window_driver.h"
#include "tools/sample_log.h"
#include "ui/chart/field_chart.h"
#include "ui/window/form1.h"
#include "ui/window/passes_view.h"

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
  // Only choosing a pass moves the view: the window opening takes the focus into its list,
  // which is no choice.
  EXPECT_EQ(window.goTo("50"), "");
  window.turnWheelOnChart(3);
  const std::pair<double, double> view = window.chart().visibleRows();
  ASSERT_GT(view.first, 1.0);  // zoomed in
  window.openPasses();
  QCoreApplication::processEvents();  // the window's activation, which focuses the list
  EXPECT_TRUE(window.passesShown());
  EXPECT_EQ(window.passLines(), lines);
  EXPECT_EQ(window.position(), 50);
  EXPECT_EQ(window.chart().visibleRows(), view);
  EXPECT_TRUE(form.screen()->availableGeometry().contains(window.passesFrame()));

  window.choosePass(1);
  EXPECT_EQ(window.position(), want[1].firstRecord);
  const auto [from, to] = window.chart().visibleRows();
  EXPECT_EQ(from, want[1].firstRecord - 0.5);
  EXPECT_EQ(to, want[1].lastRecord + 0.5);
  // The keys choose as a click does.
  auto* list = window.widget<QTableWidget>("PassList");
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QApplication::sendEvent(list, &down);
  EXPECT_EQ(window.position(), want[2].firstRecord);
  window.choosePass(1);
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
  window.pressInPasses(Qt::Key_Escape);  // closes it, as a dialog
  EXPECT_FALSE(window.passesShown());
}

// Its frame, title bar and borders as the main window's, stays on the screen.
TEST(PassesWindow, PlacedBelowTheMainWindowWithinTheScreen) {
  const QRect screen(0, 0, 1366, 728);
  const QMargins frame(1, 30, 1, 1);  // a title bar and thin borders
  const struct {
    QRect main;  // client area
    QSize size;
    SidePlace want;
  } cases[] = {
      {{11, 50, 678, 399}, {900, 240}, {{10, 450}, {900, 240}}},   // room below
      {{11, 50, 678, 669}, {900, 240}, {{10, 457}, {900, 240}}},   // at the screen's foot
      {{701, 50, 678, 399}, {900, 240}, {{464, 450}, {900, 240}}},  // kept from the right edge
      {{-49, 50, 678, 399}, {900, 240}, {{0, 450}, {900, 240}}},    // and from the left one
      {{11, 50, 678, 399}, {1500, 900}, {{0, 0}, {1364, 697}}},     // no larger than the screen
  };
  for (const auto& c : cases) {
    const SidePlace place = passesPlace(c.main.marginsAdded(frame), c.main, c.size, screen);
    EXPECT_EQ(place, c.want) << c.main.x() << " " << c.main.height() << ": " << place.at.x() << "," << place.at.y()
                             << " " << place.size.width() << "x" << place.size.height();
  }
}

// A frame with broken escapes that is then too short is one damaged frame, as the command
// line counts it.
TEST(PassesWindow, AFrameWithSeveralFlawsIsOneDamagedFrame) {
  test::TempDir dir;
  test::Bytes log;
  sample::appendFrame(log, sample::stampFrame("04.02.2016 12:00:00.000 UTC"));
  sample::appendFrame(log, sample::telemetryFrame({}));
  log.insert(log.end(), {kFend, 0x00, kFesc, 0x41, kFend});  // a broken escape in a short frame
  sample::appendFrame(log, sample::stampFrame("04.02.2016 12:00:10.000 UTC"));
  sample::appendFrame(log, sample::telemetryFrame({}));
  test::writeFile(dir.file("flawed.kss"), log);
  DecodingState state;
  Form1 form(state, {.settingsFile = q(dir.file("conf.ini"))});
  test::WindowDriver window(form);
  form.openFiles(QStringList{q(dir.file("flawed.kss"))});
  window.openPasses();
  ASSERT_EQ(window.passLines().size(), 2);
  EXPECT_EQ(window.passLines()[1].section(QLatin1Char('|'), 5, 5), "1") << window.passLines()[1].toStdString();
}

// The window with its File > Open dialog and message boxes in the test's hands.
class MergeStationsWindow : public ::testing::Test {
 protected:
  test::TempDir dir;
  DecodingState state;
  test::FakeOpenDialog dialog;
  test::FakeMessageBoxes boxes;
  Form1 form{state, {&dialog, &boxes, nullptr, q(dir.file("conf.ini"))}};
  test::WindowDriver window{form};
};

// File > Open with "Merge stations" ticked: one run of the stations' logs, each frame once in
// time order, each file's share on the status line; the choice is kept in conf.ini.
TEST_F(MergeStationsWindow, OpensSeveralStationsAsOneRun) {
  const sample::StationsLogs logs = sample::generateStations(
      7, 60'000, 60,
      {{.from = 0, .to = 40, .lost = {5, 20}, .damaged = {12}},
       {.from = 10, .to = 60, .lost = {30}, .flipped = {25}, .clockOffsetMs = 2000}});
  const QStringList paths{q(dir.file("a.kss")), q(dir.file("b.kss"))};
  test::writeFile(dir.file("a.kss"), logs.logs[0]);
  test::writeFile(dir.file("b.kss"), logs.logs[1]);
  dialog.choose(paths, true);
  window.open();
  EXPECT_FALSE(dialog.lastMerge);
  ASSERT_EQ(state.recordCount, static_cast<int>(logs.merged.size()));
  for (int r = 1; r <= state.recordCount; ++r) {
    const TelemetryRecord& want = logs.merged[static_cast<std::size_t>(r - 1)];
    ASSERT_EQ(std::string(state.RecordTable.stamp(r)), want.stamp) << r;
    const auto frame = state.RecordTable.frame(r);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(frame.data()) + 1, kSourceLength), want.source) << r;
  }
  std::size_t onlyA = 0, onlyB = 0;
  for (const sample::MergedFrame& f : logs.frames) {
    onlyA += f.heardBy == std::vector<std::size_t>{0} ? 1 : 0;
    onlyB += f.heardBy == std::vector<std::size_t>{1} ? 1 : 0;
  }
  EXPECT_TRUE(window.status().contains(QStringLiteral("merged: a.kss: 37 frames, %1 only it heard, 0 duplicates; "
                                                      "b.kss: 49 frames, %2 only it heard, %3 duplicates")
                                           .arg(onlyA)
                                           .arg(onlyB)
                                           .arg(logs.duplicates)))
      << window.status().toStdString();
  EXPECT_NE(test::readFile(dir.file("conf.ini")).find("MERGE=YES"), std::string::npos);
  window.openPasses();
  ASSERT_EQ(window.passLines().size(), 2);
  const QStringList cells = window.passLines()[1].split(QLatin1Char('|'));
  EXPECT_EQ(cells[4], QString::number(logs.merged.size()));  // frames
  EXPECT_EQ(cells[5], "1");                                  // damaged
  EXPECT_EQ(cells[6], QString::number(logs.duplicates));     // duplicates

  // The box stays ticked for the next open; unticked, the same files are two logs again.
  dialog.choose(paths, false);
  window.open();
  EXPECT_TRUE(dialog.lastMerge);
  EXPECT_EQ(state.recordCount, 37 + 49);
  EXPECT_NE(test::readFile(dir.file("conf.ini")).find("MERGE=NO"), std::string::npos);

  // A link to a file chosen with it is that file, heard once.
  std::filesystem::create_symlink(dir.file("a.kss"), dir.file("link.kss"));
  dialog.choose({paths[0], q(dir.file("link.kss"))}, true);
  window.open();
  EXPECT_EQ(state.recordCount, 37);
  EXPECT_TRUE(window.status().contains("link.kss: a file read before, read once")) << window.status().toStdString();
}

// Stations' logs of one name in folders of their own are each read, as chosen.
TEST_F(MergeStationsWindow, LogsFromSeveralFoldersAreEachRead) {
  const sample::StationsLogs logs =
      sample::generateStations(3, 60'000, 40, {{.from = 0, .to = 30}, {.from = 10, .to = 40}});
  for (const char* folder : {"a", "b", "c"}) std::filesystem::create_directory(dir.file(folder));
  test::writeFile(dir.file("a/pass.kss"), logs.logs[0]);
  test::writeFile(dir.file("b/pass.kss"), logs.logs[1]);
  test::writeFile(dir.file("c/passb.kss"), logs.logs[1]);
  for (const char* second : {"b/pass.kss", "c/passb.kss"}) {
    const QStringList paths{q(dir.file("a/pass.kss")), q(dir.file(second))};
    dialog.choose(paths, true);
    window.open();
    EXPECT_EQ(window.files(), paths);
    EXPECT_EQ(state.recordCount, static_cast<int>(logs.merged.size())) << second;
    EXPECT_FALSE(window.status().contains("cannot read")) << window.status().toStdString();
    EXPECT_FALSE(window.status().contains("read once")) << window.status().toStdString();
  }
}

// Two stations' logs of one name: the window names each by its folder, on the status line and
// among the passed-over frames, as the command line tells them apart by their paths.
TEST_F(MergeStationsWindow, SameNamedLogsAreToldApartByTheirFolders) {
  const sample::StationsLogs logs = sample::generateStations(
      5, 60'000, 20, {{.from = 0, .to = 20, .damaged = {4}}, {.from = 0, .to = 20, .damaged = {9}}});
  for (const char* folder : {"stA", "stB"}) std::filesystem::create_directory(dir.file(folder));
  test::writeFile(dir.file("stA/st.kss"), logs.logs[0]);
  test::writeFile(dir.file("stB/st.kss"), logs.logs[1]);
  dialog.choose({q(dir.file("stA/st.kss")), q(dir.file("stB/st.kss"))}, true);
  window.open();
  EXPECT_TRUE(window.status().contains(QStringLiteral("merged: stA/st.kss: 19 frames, 1 only it heard, 0 duplicates; "
                                                      "stB/st.kss: 19 frames, 1 only it heard, 18 duplicates")))
      << window.status().toStdString();
  window.openFrameView();
  QStringList named;
  for (const QString& line : window.frameList()) named.push_back(line.section(QLatin1Char(':'), 0, 0));
  EXPECT_EQ(named, (QStringList{"Record 1 (shown)", "stA/st.kss", "stB/st.kss"}));
}

}  // namespace
}  // namespace velmora4
