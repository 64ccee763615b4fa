// SPDX-License-Identifier: GPL-3.0-or-later
// The chart's x axis switched to UTC time in the real window: a log of two passes an hour apart
// is drawn with a break between them, labelled with times, explored by time, and the switch is
// remembered in conf.ini, or told when it cannot be.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QAreaSeries>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QWheelEvent>
#include <QLineSeries>
#include <QXYSeries>

#include "tests/test_support.h"
#include "tests/ui_fakes.h"
#include "tests/window_driver.h"
#include "tools/sample_log.h"
#include "ui/chart/chart_scale.h"
#include "ui/commands/chart_caption.h"
#include "ui/chart/field_chart.h"
#include "ui/window/form1.h"

namespace velmora4 {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Two passes of six records, each pass two stamps of three records 30 s apart, then an hour of
// silence: records lie 10 s apart at 0..50 s and 3600..3650 s after 12:00:00.
test::Bytes twoPasses() {
  test::Bytes log;
  int n = 0;
  for (const char* stamp : {"12:00:00", "12:00:30", "13:00:00", "13:00:30"}) {
    sample::appendFrame(log, sample::stampFrame(std::string("04.02.2016 ") + stamp + ".000 UTC"));
    for (int k = 0; k < 3; ++k) {
      sample::RawTelemetry raw;
      raw.readings[0] = 1000 + 100 * (n++ % 4);
      sample::appendFrame(log, sample::telemetryFrame(raw));
    }
  }
  return log;
}

constexpr double kBreakFrom = 55;   // the first pass's last bar ends here
constexpr double kBreakTo = 3595;   // the second pass's first bar begins here

class TimeAxisWindow : public ::testing::Test {
 protected:
  TimeAxisWindow() {
    test::writeFile(dir.file("gap.kss"), twoPasses());
    test::writeFile(dir.file("conf.ini"), std::string_view("SCREENSHOT=YES\r\n# the team's settings\r\n"));
  }
  std::unique_ptr<Form1> start(const std::string& settings) {
    auto form = std::make_unique<Form1>(state, Form1Seams{&dialog, &boxes, nullptr, q(settings)});
    form->show();
    return form;
  }
  static QPoint pointAt(FieldChart* chart, double x) {
    const QPointF inChart = chart->chart()->mapToPosition(QPointF(x, chart->value(1)));
    return chart->mapFromScene(chart->chart()->mapToScene(inChart));
  }
  // The left button's events at one place, in order.
  static void mouse(QWidget* viewport, QPoint at, std::initializer_list<QEvent::Type> types) {
    for (const QEvent::Type type : types) {
      QMouseEvent event(type, QPointF(at), viewport->mapToGlobal(QPointF(at)), Qt::LeftButton,
                        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(viewport, &event);
    }
  }
  // No series draws a point inside the break, nor a line across it; the bars' outlines cross it
  // only at zero, where the area is empty.
  static void expectNothingInTheBreak(FieldChart* chart, const char* style) {
    std::vector<std::pair<QXYSeries*, bool>> all;  // and whether it outlines an area
    for (QAbstractSeries* series : chart->chart()->series()) {
      if (auto* area = qobject_cast<QAreaSeries*>(series)) {
        all.emplace_back(area->upperSeries(), true);
        all.emplace_back(area->lowerSeries(), true);
      } else if (auto* xy = qobject_cast<QXYSeries*>(series)) {
        all.emplace_back(xy, false);
      }
    }
    int points = 0;
    for (const auto& [xy, outline] : all) {
      const QList<QPointF> p = xy->points();
      points += static_cast<int>(p.size());
      for (qsizetype i = 0; i < p.size(); ++i) {
        EXPECT_FALSE(p[i].x() > kBreakFrom + 1e-9 && p[i].x() < kBreakTo - 1e-9) << style << " at " << p[i].x();
        if (i == 0 || p[i - 1].x() > kBreakFrom || p[i].x() < kBreakTo) continue;
        EXPECT_TRUE(outline && p[i - 1].y() == 0 && p[i].y() == 0) << style << " across the break";
      }
    }
    EXPECT_GT(points, 0) << style;
  }

  test::TempDir dir;
  DecodingState state;
  test::FakeOpenDialog dialog;
  test::FakeMessageBoxes boxes;
};

TEST_F(TimeAxisWindow, TimesWithABreakLabelsHoverClickZoomAndShownFrames) {
  auto form = start(dir.file("conf.ini"));
  test::WindowDriver window(*form);
  FieldChart* chart = &window.chart();
  form->openFiles(QStringList{q(dir.file("gap.kss"))});
  chart->grab();
  ASSERT_FALSE(chart->timeAxisShown());

  window.switchTimeAxis();
  chart->grab();
  ASSERT_TRUE(chart->timeAxisShown());
  EXPECT_EQ(test::readFile(dir.file("conf.ini")), "SCREENSHOT=YES\r\n# the team's settings\r\nCHART_AXIS=TIME\r\n");
  EXPECT_EQ(chart->visibleRows(), std::make_pair(0.5, 12.5));
  expectNothingInTheBreak(chart, "bars");
  const QStringList labels = chart->axisLabels();
  EXPECT_GE(labels.size(), 3);
  for (const QString& label : labels) EXPECT_TRUE(QRegularExpression("^1[23]:[0-5][0-9]$").match(label).hasMatch()) << label.toStdString();
  window.setBars(false);
  window.clickCaption(0);
  chart->grab();
  expectNothingInTheBreak(chart, "line");

  // Hovering tells the record at that time, none inside the break; a click shows it.
  EXPECT_EQ(chart->rowAt(pointAt(chart, 3611)), 8);
  EXPECT_EQ(chart->rowAt(pointAt(chart, 1800)), 0);
  EXPECT_EQ(chart->rowAt(pointAt(chart, 40)), 5);
  QWidget* viewport = chart->viewport();
  const QPoint row8 = pointAt(chart, 3610);
  mouse(viewport, row8, {QEvent::MouseButtonPress, QEvent::MouseButtonRelease});
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < QApplication::doubleClickInterval() + 100) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(window.position(), 8);
  EXPECT_EQ(chart->cursorRow(), 8);  // the line marks it at its time
  EXPECT_NEAR(chart->cursorX(), chart->chart()->mapToPosition(QPointF(3610, 0)).x(), 3);

  // The wheel zooms in time around the pointer: the record under it stays there.
  QWheelEvent wheel(QPointF(row8), viewport->mapToGlobal(QPointF(row8)), {}, QPoint(0, 360), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(viewport, &wheel);
  const auto [from, to] = chart->visibleRows();
  EXPECT_GE(from, 6.5);  // only the second pass is left in view
  EXPECT_EQ(chart->rowAt(row8), 8);
  EXPECT_TRUE(chart->axisLabels().contains("13:00")) << chart->axisLabels().join(' ').toStdString();  // finer steps

  // The shown frames' CSV holds exactly the records whose times are in view.
  chart->zoomBy(0.001, 9);  // the closest view: four spacings, 40 s, ending near record 9
  ASSERT_EQ(chart->visibleRows(), std::make_pair(6.5, 9.5));
  window.exportShownCsv();
  EXPECT_EQ(window.status(), q(dir.file("gap_7-9.csv")) + " has been written");
  EXPECT_EQ(QString::fromStdString(test::readFile(dir.file("gap_7-9.csv"))).count("\r\n"), 4);  // header and 3
  // Home shows the first record: the view moves back across the break to it.
  QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
  QApplication::sendEvent(chart, &home);
  EXPECT_EQ(window.position(), 1);
  EXPECT_TRUE(chart->cursorShown());
  EXPECT_EQ(rowsInView({chart->visibleRows().first, chart->visibleRows().second}, 12).first, 1);
  chart->showAllRows();
  chart->zoomBy(0.001, 9);
  ASSERT_EQ(chart->visibleRows(), std::make_pair(6.5, 9.5));
  // A double click shows all records again.
  mouse(viewport, row8,
        {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease});
  EXPECT_EQ(chart->visibleRows(), std::make_pair(0.5, 12.5));
  chart->zoomBy(0.001, 6.5);  // inside the break
  const auto [none1, none2] = chart->visibleRows();
  EXPECT_GT(rowsInView({none1, none2}, 12).first, rowsInView({none1, none2}, 12).last);
  window.exportShownCsv();
  EXPECT_EQ(window.status(), "the chart shows no frames");
  chart->panBy(-1000);  // by rows' spacings, to the start
  EXPECT_EQ(chart->visibleRows().first, 0.5);
}

TEST_F(TimeAxisWindow, RememberedAcrossAStartAndSwitchedBack) {
  {
    auto first = start(dir.file("conf.ini"));
    test::WindowDriver(*first).switchTimeAxis();
  }
  auto form = start(dir.file("conf.ini"));
  test::WindowDriver window(*form);
  FieldChart* chart = &window.chart();
  EXPECT_TRUE(chart->timeAxisAction()->isChecked());
  form->openFiles(QStringList{q(dir.file("gap.kss"))});
  EXPECT_TRUE(chart->timeAxisShown());

  window.switchTimeAxis();
  chart->grab();
  EXPECT_FALSE(chart->timeAxisShown());
  EXPECT_EQ(test::readFile(dir.file("conf.ini")), "SCREENSHOT=YES\r\n# the team's settings\r\nCHART_AXIS=RECORD\r\n");
  EXPECT_EQ(chart->visibleRows(), std::make_pair(0.5, 12.5));
  EXPECT_EQ(chart->axisLabels().first(), "12:00:00");  // the records' own labels again, with seconds: hh:mm repeats
}

// Each run is placed by its own stamps, also when its first file holds no record, so that the
// chart is filled once while the table still holds the previous run.
TEST_F(TimeAxisWindow, ANewRunIsPlacedByItsOwnStamps) {
  test::Bytes morning;
  for (const char* stamp : {"08:00:00", "08:00:10", "08:00:20", "08:00:30", "08:00:40", "08:00:50"}) {
    sample::appendFrame(morning, sample::stampFrame(std::string("05.02.2016 ") + stamp + ".000 UTC"));
    sample::appendFrame(morning, sample::telemetryFrame(sample::RawTelemetry{}));
  }
  test::writeFile(dir.file("b.kss"), morning);
  test::writeFile(dir.file("a.kss"), std::string_view());
  auto form = start(dir.file("conf.ini"));
  test::WindowDriver window(*form);
  FieldChart* chart = &window.chart();
  window.switchTimeAxis();
  for (const QStringList& second : {QStringList{q(dir.file("b.kss"))}, QStringList{q(dir.file("a.kss")), q(dir.file("b.kss"))}}) {
    form->openFiles(QStringList{q(dir.file("gap.kss"))});
    form->openFiles(second);
    chart->grab();
    ASSERT_TRUE(chart->timeAxisShown());
    const QStringList labels = chart->axisLabels();
    ASSERT_FALSE(labels.isEmpty());
    for (const QString& label : labels) EXPECT_TRUE(label.startsWith("08:00:")) << label.toStdString();
  }
}

// The lines of a CSV file, the header first.
QStringList csvLines(const std::string& path) {
  QStringList lines = QString::fromStdString(test::readFile(path)).split("\r\n");
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  return lines;
}

// Two logs of one pass that overlap in time, 12:06-12:11, opened together: zoomed in at the
// left, the chart shows the frames of both whose times are in view, and those are what the
// statistics count and the shown frames' CSV holds, in record order, named by their times.
TEST_F(TimeAxisWindow, OverlappingLogsShowTheFramesWhoseTimesAreInView) {
  for (const char* name : {"pass1.kss", "pass2.kss"}) {
    std::filesystem::copy_file(std::string(VELMORA4_SOURCE_DIR) + "/examples/" + name, dir.file(name));
  }
  auto form = start(dir.file("conf.ini"));
  test::WindowDriver window(*form);
  FieldChart* chart = &window.chart();
  window.switchTimeAxis();
  form->openFiles(QStringList{q(dir.file("pass1.kss")), q(dir.file("pass2.kss"))});
  chart->grab();
  ASSERT_TRUE(chart->timeAxisShown());
  window.exportCsv();  // the whole run, to pick the shown frames' lines from
  const QStringList all = csvLines(dir.file("pass2.csv"));
  ASSERT_EQ(all.size(), 1 + 100);

  // Three wheel steps at the left edge: to between 12:10:55 and 12:11:00. The records of one
  // stamp follow it 10 s apart: pass1's 31 at 12:10:50 is in view, its 32 at 12:11:00 is not,
  // nor pass2's 71 at 12:11:05; its 70 at 12:10:55 is, the latest.
  chart->zoomBy(std::pow(0.8, 3), 0.5);
  const ShownFrames shown = chart->shownFrames();
  ASSERT_EQ(shown.runs, (std::vector<RowRange>{{1, 31}, {41, 70}}));
  EXPECT_EQ(shown.count, 61);
  EXPECT_EQ(chart->shownRows(), (RowRange{1, 70}));
  EXPECT_EQ(window.chartStatistics().toStdString(), "61 frames 12:05:49-12:10:55: min 7.98  mean 8.08  max 8.19");

  window.exportShownCsv();
  const std::string named = dir.file("pass2_12.05.49-12.10.55.csv");
  EXPECT_EQ(window.status(), q(named) + " has been written");
  QStringList want{all.front()};
  for (int r = 1; r <= 31; ++r) want.push_back(all[r]);
  for (int r = 41; r <= 70; ++r) want.push_back(all[r]);
  EXPECT_EQ(csvLines(named), want);
  // A saved chart names the same frames: their times as the axis places them, and the runs.
  EXPECT_EQ(chartCaption(state.RecordTable, {0}, shown, {}).span,
            QString::fromUtf8("04.02.2016 12:05:49.973 UTC \u2013 04.02.2016 12:10:55.432 UTC (#1-31, 41-70)"));

  // Several fields: each is told, the frames once.
  window.ctrlClickCaption(17);
  chart->zoomBy(std::pow(0.8, 3), 0.5);
  EXPECT_TRUE(window.chartStatistics().startsWith("61 frames 12:05:49-12:10:55: Batt #1 Voltage min 7.98  mean 8.08  max 8.19"))
      << window.chartStatistics().toStdString();
  EXPECT_TRUE(window.chartStatistics().contains(QStringLiteral("  \u00B7  Magn Field Str X min ")))
      << window.chartStatistics().toStdString();

  // Zoomed to pass1's end alone: one run again, named by its record numbers.
  chart->showAllRows();
  chart->zoomBy(0.05, 100);
  const ShownFrames late = chart->shownFrames();
  ASSERT_EQ(late.runs.size(), 1u);
  EXPECT_TRUE(window.chartStatistics().startsWith(QStringLiteral("#%1").arg(late.runs.front().first)))
      << window.chartStatistics().toStdString();
}

// On the record axis, labels that would repeat a minute show its seconds; a minute each keeps
// hh:mm.
TEST_F(TimeAxisWindow, RecordAxisLabelsShowSecondsWhereMinutesRepeat) {
  // A stamp a minute, and a stamp every 10 s.
  for (const int step : {60, 10}) {
    test::Bytes log;
    for (int k = 0; k < 12; ++k) {
      char stamp[40];
      std::snprintf(stamp, sizeof stamp, "04.02.2016 12:%02d:%02d.000 UTC", k * step / 60, k * step % 60);
      sample::appendFrame(log, sample::stampFrame(stamp));
      sample::appendFrame(log, sample::telemetryFrame(sample::RawTelemetry{}));
    }
    test::writeFile(dir.file(step == 60 ? "minutes.kss" : "seconds.kss"), log);
  }
  auto form = start(dir.file("conf.ini"));
  test::WindowDriver window(*form);
  FieldChart* chart = &window.chart();
  const struct {
    const char* log;
    const char* pattern;
  } cases[] = {{"seconds.kss", "^12:0[01]:[0-5]0$"}, {"minutes.kss", "^12:(0[0-9]|1[01])$"}};
  for (const auto& c : cases) {
    form->openFiles(QStringList{q(dir.file(c.log))});
    for (const bool zoomed : {false, true}) {
      if (zoomed) chart->zoomBy(0.5, 3);
      chart->grab();
      const QStringList labels = chart->axisLabels();
      ASSERT_GE(labels.size(), 2) << c.log;
      for (qsizetype k = 0; k < labels.size(); ++k) {
        EXPECT_TRUE(QRegularExpression(c.pattern).match(labels[k]).hasMatch()) << c.log << ": " << labels[k].toStdString();
        if (k > 0) EXPECT_NE(labels[k], labels[k - 1]) << c.log;
      }
    }
  }
}

// A FIFO as conf.ini would freeze the window at the switch, waiting for a reader.
TEST_F(TimeAxisWindow, AFifoAsConfIniIsToldNotWaitedFor) {
  const std::string fifo = dir.file("fifo/conf.ini");
  std::filesystem::create_directory(dir.file("fifo"));
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto form = start(fifo);
  test::WindowDriver window(*form);
  form->openFiles(QStringList{q(dir.file("gap.kss"))});
  EXPECT_FALSE(test::heldUpByFifo(fifo, [&] { window.switchTimeAxis(); }));
  EXPECT_TRUE(window.chart().timeAxisShown());  // it acts all the same, for this session
  EXPECT_EQ(window.status(), "the chart's axis is not remembered: cannot write " + q(fifo) +
                                 ": not a regular file but a FIFO (named pipe)");
}

TEST_F(TimeAxisWindow, NotRememberedIsToldAndARunWithoutStampsKeepsFrameNumbers) {
  const std::string nowhere = dir.file("not-there/conf.ini");
  auto form = start(nowhere);
  test::WindowDriver window(*form);
  FieldChart* chart = &window.chart();
  form->openFiles(QStringList{q(dir.file("gap.kss"))});
  window.switchTimeAxis();
  EXPECT_TRUE(chart->timeAxisShown());  // it acts all the same, for this session
  EXPECT_TRUE(window.status().startsWith("the chart's axis is not remembered: cannot write " + q(nowhere) + ": "))
      << window.status().toStdString();
  EXPECT_FALSE(std::filesystem::exists(dir.file("not-there")));

  test::writeFile(dir.file("plain.kss"), sample::generate({.seed = 3, .telemetryFrames = 20, .stampEvery = 0}).bytes);
  form->openFiles(QStringList{q(dir.file("plain.kss"))});
  EXPECT_FALSE(chart->timeAxisShown());
  EXPECT_EQ(chart->visibleRows(), std::make_pair(0.5, 20.5));
  EXPECT_EQ(chart->timeAxisAction()->toolTip(), "No frame of this run has a readable time stamp");
  window.switchTimeAxis();  // off
  window.switchTimeAxis();  // and on again
  EXPECT_TRUE(window.status().startsWith("no frame of the run has a readable time stamp: the chart keeps frame numbers; "))
      << window.status().toStdString();
}

}  // namespace
}  // namespace velmora4
