// SPDX-License-Identifier: GPL-3.0-or-later
// Field limits in the window: value boxes on yellow or red, the chart's range lines and marks,
// the frames with alarms on the status line, and where the limits come from.
#include <gtest/gtest.h>

#include <QAction>
#include <QAreaSeries>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QLineSeries>
#include <QRegularExpression>
#include <QScatterSeries>
#include <QXYSeries>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include <sys/stat.h>

#include "decoder/field_catalogue.h"
#include "tests/kiss_server.h"
#include "tests/test_support.h"
#include "tests/ui_fakes.h"
#include "tests/window_driver.h"
#include "tools/sample_log.h"
#include "ui/chart/chart_limits.h"
#include "ui/window/desktop_start.h"
#include "ui/chart/field_chart.h"
#include "ui/window/form1.h"
#include "ui/chart/limit_colours.h"
#include "ui/window/view_texts.h"

namespace velmora4 {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const int kBattery = static_cast<int>(fieldIndex(Field::Batt1Voltage));
const int kBattery2 = static_cast<int>(fieldIndex(Field::Batt2Voltage));
const int kSolar = static_cast<int>(fieldIndex(Field::SolarPanel2Current));
const QString kPass1 = QString::fromLatin1(VELMORA4_SOURCE_DIR "/examples/pass1.kss");

// On examples/pass1.kss: record 1 is inside them all; record 2 has battery 1 in alarm (7.98 V) and
// solar panel 2 in warning (421 mA). Records 2, 4, 7 and 13 have an alarm.
constexpr std::string_view kLimits =
    "[Batt #1 Voltage]\n"
    "alarm = 7.985 ..\n"
    "[SolarPanel 2 Curr]\n"
    "warning = .. 420\n"
    "alarm   = .. 423\n";

// What the window writes on standard error while it lives.
class CapturedErrors {
 public:
  CapturedErrors() : old_(std::cerr.rdbuf(text_.rdbuf())) {}
  ~CapturedErrors() { std::cerr.rdbuf(old_); }
  [[nodiscard]] std::string text() const { return text_.str(); }

 private:
  std::ostringstream text_;
  std::streambuf* old_;
};

// A window whose conf.ini lies in the test's folder, with limits.ini beside it when given.
class WindowLimits : public ::testing::Test {
 protected:
  std::unique_ptr<Form1> start(std::optional<std::string_view> limitsIni, Form1Seams seams = {}) {
    if (limitsIni) test::writeFile(dir.file("limits.ini"), *limitsIni);
    seams.openDialog = &dialog;
    seams.messageBoxes = &boxes;
    seams.settingsFile = QString::fromStdString(dir.file("conf.ini"));
    return std::make_unique<Form1>(state, std::move(seams));
  }
  std::vector<QPointF> points(const FieldChart& chart, const char* series) const {
    for (QAbstractSeries* s : chart.chart()->series()) {
      if (s->objectName() != QLatin1String(series)) continue;
      const auto* area = qobject_cast<QAreaSeries*>(s);
      const QList<QPointF> list = area ? area->upperSeries()->points() : static_cast<QXYSeries*>(s)->points();
      return {list.begin(), list.end()};
    }
    ADD_FAILURE() << "no series " << series;
    return {};
  }
  bool visible(const FieldChart& chart, const char* series) const {
    for (QAbstractSeries* s : chart.chart()->series()) {
      if (s->objectName() == QLatin1String(series)) return s->isVisible();
    }
    return false;
  }

  test::TempDir dir;
  DecodingState state;
  test::FakeOpenDialog dialog;
  test::FakeMessageBoxes boxes;
};

TEST(LimitColours, ALimitWinsOverTheSelectionAndStaysApartFromIt) {
  const QColor white(0xFF, 0xFF, 0xFF);
  const QColor highlight(0xFF, 0xFF, 0xC0);
  const struct {
    bool selected;
    LimitLevel level;
    QColor want;
  } cases[] = {
      {false, LimitLevel::Normal, white},
      {true, LimitLevel::Normal, highlight},
      {false, LimitLevel::Warning, limitFillColour(LimitLevel::Warning)},
      {true, LimitLevel::Warning, limitFillColour(LimitLevel::Warning)},
      {false, LimitLevel::Alarm, limitFillColour(LimitLevel::Alarm)},
      {true, LimitLevel::Alarm, limitFillColour(LimitLevel::Alarm)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(valueBoxColour(c.selected, c.level), c.want) << c.selected << static_cast<int>(c.level);
  }
  EXPECT_EQ(valueBoxColour(false, LimitLevel::Normal, QColor(0xF0, 0xF0, 0xF0)), QColor(0xF0, 0xF0, 0xF0));
  // The warning's yellow is a strong one, not a second shade of the pale highlight; the alarm is red.
  const QColor warning = limitFillColour(LimitLevel::Warning);
  const QColor alarm = limitFillColour(LimitLevel::Alarm);
  EXPECT_GT(warning.hsvSaturationF() - highlight.hsvSaturationF(), 0.5);
  EXPECT_NEAR(warning.hsvHueF() * 360, 55, 10);
  EXPECT_TRUE(alarm.hsvHueF() * 360 < 15 || alarm.hsvHueF() * 360 > 345);
  EXPECT_GT(alarm.hsvSaturationF(), 0.4);
}

TEST_F(WindowLimits, BoxesShowTheLevelOfTheirValueWhenARecordIsShownOrAFieldSelected) {
  const auto form = start(kLimits);
  test::WindowDriver window(*form);
  form->openFiles(QStringList{kPass1});
  const QColor white(0xFF, 0xFF, 0xFF);
  const QColor highlight(0xFF, 0xFF, 0xC0);
  const QColor warning = limitFillColour(LimitLevel::Warning);
  const QColor alarm = limitFillColour(LimitLevel::Alarm);
  const struct {
    const char* step;
    int record;    // shown
    int selected;  // field clicked
    QColor battery, solar, battery2;
  } steps[] = {
      {"after the open", 1, -1, highlight, white, white},
      {"a record out of range", 2, -1, alarm, warning, white},
      {"the warning's field selected", 2, static_cast<int>(kSolar), alarm, warning, white},
      {"back in range", 1, -1, white, highlight, white},
      {"out again", 2, -1, alarm, warning, white},
  };
  for (const auto& s : steps) {
    window.scrollTo(s.record);
    if (s.selected >= 0) window.clickCaption(s.selected);
    EXPECT_EQ(window.valueColour(kBattery), s.battery) << s.step;
    EXPECT_EQ(window.valueColour(kSolar), s.solar) << s.step;
    EXPECT_EQ(window.valueColour(kBattery2), s.battery2) << s.step;
  }
  // A coloured box says which range its colour stands for; one in range says nothing.
  EXPECT_EQ(window.valueTip(kBattery), "Batt #1 Voltage 7.98 V is outside the alarm range 7.985 ..");
  EXPECT_EQ(window.valueTip(kSolar), "SolarPanel 2 Curr 421 mA is outside the warning range .. 420");
  EXPECT_EQ(window.valueTip(kBattery2), "");
  // A new run empties the boxes: no colour stays behind from the record shown before; the field
  // the user charted stays charted.
  test::writeFile(dir.file("empty.kss"), std::string_view());
  form->openFiles(QStringList{QString::fromStdString(dir.file("empty.kss"))});
  EXPECT_EQ(window.valueColour(kBattery), white);
  EXPECT_EQ(window.valueColour(kSolar), highlight);
  EXPECT_EQ(window.valueTip(kBattery), "");
}

TEST_F(WindowLimits, TheChartDrawsTheRangeEndsAndMarksTheValuesOutside) {
  const auto form = start(kLimits);
  test::WindowDriver window(*form);
  form->openFiles(QStringList{kPass1});
  window.clickCaption(kSolar);
  const auto [from, to] = window.chart().visibleRows();

  // Open ends draw no line.
  EXPECT_EQ(points(window.chart(), "warningHigh"), (std::vector<QPointF>{{from, 420}, {to, 420}}));
  EXPECT_EQ(points(window.chart(), "alarmHigh"), (std::vector<QPointF>{{from, 423}, {to, 423}}));
  EXPECT_TRUE(visible(window.chart(), "alarmHigh"));
  EXPECT_TRUE(points(window.chart(), "warningLow").empty());
  EXPECT_FALSE(visible(window.chart(), "alarmLow"));

  // Bars: each row outside a range has its whole bar in that range's series, the others none.
  const std::vector<QPointF> warningBars = points(window.chart(), "warningBars");
  const std::vector<QPointF> alarmBars = points(window.chart(), "alarmBars");
  ASSERT_EQ(warningBars.size(), 80u);  // two points for each of the 40 rows
  ASSERT_EQ(alarmBars.size(), 80u);
  std::vector<QPointF> warningPoints, alarmPoints;
  for (int r = 1; r <= 40; ++r) {
    const double v = state.record(r).values[kSolar];
    const std::size_t k = static_cast<std::size_t>(2 * (r - 1));
    EXPECT_EQ(warningBars[k], QPointF(r - 0.5, v > 420 && v <= 423 ? v : 0)) << r;
    EXPECT_EQ(alarmBars[k + 1], QPointF(r + 0.5, v > 423 ? v : 0)) << r;
    if (v > 420 && v <= 423) warningPoints.emplace_back(r, v);
    if (v > 423) alarmPoints.emplace_back(r, v);
  }
  ASSERT_EQ(alarmPoints.size(), 2u);  // records 7 and 13

  // A line: the values outside are points on it.
  window.setBars(false);
  window.clickCaption(kSolar);
  EXPECT_FALSE(visible(window.chart(), "warningBars"));
  EXPECT_TRUE(visible(window.chart(), "warningPoints"));
  EXPECT_EQ(points(window.chart(), "warningPoints"), warningPoints);
  EXPECT_EQ(points(window.chart(), "alarmPoints"), alarmPoints);

  // A field without limits: nothing of them.
  window.clickCaption(kBattery2);
  for (const char* series : {"warningLow", "warningHigh", "alarmLow", "alarmHigh", "warningPoints", "alarmPoints"}) {
    EXPECT_TRUE(points(window.chart(), series).empty()) << series;
  }
}

TEST(ChartLimits, RangeEndsNearTheDataWidenTheAxisAndFarOnesDoNot) {
  FieldLimit limit;
  limit.warning = LimitRange{7.3, 8.3};
  limit.alarm = LimitRange{7.0, 8.4};
  FieldLimit upperOnly;
  upperOnly.alarm = LimitRange{-kInf, 60};
  const struct {
    const char* name;
    ValueRange data;
    const FieldLimit& limit;
    ValueRange want;
  } cases[] = {
      {"a line of 7.9 to 8.2: only 8.3 lies within half its span", {7.9, 8.2}, limit, {7.9, 8.3}},
      {"bars from zero reach every end", {0, 8.2}, limit, {0, 8.4}},
      {"data far below the ends", {1, 2}, limit, {1, 2}},
      {"an open end is no line", {50, 58}, upperOnly, {50, 60}},
      {"no limit", {7.9, 8.2}, FieldLimit{}, {7.9, 8.2}},
  };
  for (const auto& c : cases) EXPECT_EQ(rangeWithNearLimits(c.data, c.limit), c.want) << c.name;

  const auto column = [](double min, double max, bool finite = true) {
    return ChartColumn{1, 1, min, max, true, finite};
  };
  EXPECT_EQ(columnLevel(column(7.5, 8.0), limit), LimitLevel::Normal);
  EXPECT_EQ(columnLevel(column(7.2, 8.0), limit), LimitLevel::Warning);
  EXPECT_EQ(columnLevel(column(7.2, 8.5), limit), LimitLevel::Alarm);  // the worse end counts
  EXPECT_EQ(columnLevel(column(0, 0, false), limit), LimitLevel::Normal);  // nothing to draw
}

TEST_F(WindowLimits, TheStatusLineCountsTheFramesWithAlarms) {
  EXPECT_EQ(withAlarmCount("pass1.kss", 0), "pass1.kss");
  EXPECT_EQ(withAlarmCount("pass1.kss", 1), "pass1.kss \u2014 1 frame with an alarm");
  EXPECT_EQ(withAlarmCount("pass1.kss", 17), "pass1.kss \u2014 17 frames with alarms");

  const auto form = start(kLimits);
  test::WindowDriver window(*form);
  EXPECT_EQ(window.alarmBadge(), "");  // nothing to count yet
  form->openFiles(QStringList{kPass1});
  EXPECT_EQ(window.status(), kPass1 + " \u2014 4 frames with alarms");
  // The count where it cannot be cut: a red badge beside the counter.
  EXPECT_EQ(window.alarmBadge(), "4");
  EXPECT_EQ(window.alarmBadgeColour(), QColor(0xd0, 0x10, 0x10));
  // Warnings alone are not counted: the badge is there, grey.
  test::writeFile(dir.file("limits.ini"), std::string_view("[SolarPanel 2 Curr]\nwarning = .. 420\nalarm = .. 1000\n"));
  const auto warned = start(std::nullopt);
  test::WindowDriver warnedWindow(*warned);
  warned->openFiles(QStringList{kPass1});
  EXPECT_EQ(warnedWindow.status(), kPass1);
  EXPECT_EQ(warnedWindow.alarmBadge(), "0");
  EXPECT_EQ(warnedWindow.alarmBadgeColour(), QColor(0xd8, 0xd8, 0xd8));
  std::filesystem::remove(dir.file("limits.ini"));
  const auto unwatched = start(std::nullopt);  // without an alarm range there is nothing to count
  test::WindowDriver unwatchedWindow(*unwatched);
  unwatched->openFiles(QStringList{kPass1});
  EXPECT_EQ(unwatchedWindow.alarmBadge(), "");
}

// The badge stands just left of the counter's text, at the default size and grown, and moves no
// control from its place: the status line gives it the room.
TEST_F(WindowLimits, TheAlarmBadgeFollowsTheCounterAndMovesNoControl) {
  const auto form = start(kLimits);
  test::WindowDriver window(*form);
  form->show();
  const auto geometry = [&](const char* name) { return window.widget<QWidget>(name)->geometry(); };
  const QRect counter = geometry("Text2");
  const QRect status = geometry("Text4");
  const QRect scroll = geometry("HScroll1");
  form->openFiles(QStringList{kPass1});
  for (const QSize grown : {QSize(0, 0), QSize(300, 200)}) {
    form->resize(form->minimumSize() + grown);
    QCoreApplication::processEvents();
    const auto* box = window.widget<QLineEdit>("Text2");
    const QRect badge = geometry("AlarmBadge");
    const int textLeft = box->geometry().right() - box->fontMetrics().horizontalAdvance(window.counter());
    EXPECT_EQ(box->geometry(), counter.translated(grown.width(), grown.height())) << grown.width();
    EXPECT_EQ(geometry("HScroll1"), scroll.translated(grown.width(), grown.height())) << grown.width();
    EXPECT_EQ(geometry("Text4").topLeft(), status.topLeft() + QPoint(0, grown.height())) << grown.width();
    EXPECT_LT(badge.right(), textLeft) << grown.width();
    EXPECT_GT(badge.right(), textLeft - 12) << grown.width();  // beside it, not somewhere left
    EXPECT_LT(geometry("Text4").right(), badge.left()) << grown.width();
  }
}

// While a long log decodes, the Cancel button, the growing alarm badge and the growing counter
// share the bottom row with the status line, none covering another, at the default size and
// grown; and the counter tells as many records as the status line does.
TEST_F(WindowLimits, WhileALogDecodesTheBottomRowKeepsItsControlsApart) {
  // Through a FIFO fed at a walking pace: the decoding lasts long enough to be watched.
  const std::string log = dir.file("long.kss");
  ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
  const std::vector<std::uint8_t> bytes =
      sample::generate({.seed = 8, .telemetryFrames = 60000, .keepExpected = false}).bytes;
  test::writeFile(dir.file("conf.ini"), std::string_view("MAX_RECORDS=150000\n"));
  const auto form = start(kLimits);
  test::WindowDriver window(*form);
  form->show();
  static const QRegularExpression figure(QStringLiteral("([0-9 ]+) records"));
  int checked = 0;
  bool badgeSeen = false;
  window.watchStatus([&](const QString& text) {
    const QRegularExpressionMatch records = figure.match(text);
    if (!window.cancelShown() || !records.hasMatch()) return;
    ++checked;
    badgeSeen = badgeSeen || !window.alarmBadge().isEmpty();
    EXPECT_EQ(window.bottomRowOverlaps(), QStringList()) << text.toStdString();
    EXPECT_EQ(window.counter().section(QStringLiteral(" / "), 1), records.captured(1).remove(' ')) << text.toStdString();
  });
  for (const QSize grown : {QSize(0, 0), QSize(300, 0)}) {
    form->resize(form->minimumSize() + grown);
    QCoreApplication::processEvents();
    checked = 0;
    std::thread feed([&] {
      std::ofstream fifo(log, std::ios::binary);
      for (std::size_t at = 0; at < bytes.size(); at += bytes.size() / 40) {
        fifo.write(reinterpret_cast<const char*>(bytes.data() + at),
                   static_cast<std::streamsize>(std::min(bytes.size() / 40, bytes.size() - at)));
        fifo.flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
      }
    });
    form->openFiles(QStringList{QString::fromStdString(log)});
    feed.join();
    EXPECT_GT(checked, 0) << grown.width();
    EXPECT_TRUE(badgeSeen);
    EXPECT_EQ(window.bottomRowOverlaps(), QStringList()) << grown.width();
  }
}

TEST_F(WindowLimits, LimitsIniBesideConfIniIsReadAndItsBadLinesTold) {
  const std::string path = dir.file("limits.ini");
  {
    CapturedErrors errors;
    const auto none = start(std::nullopt);  // no limits.ini: no limits, and nothing to tell
    test::WindowDriver noneWindow(*none);
    none->openFiles(QStringList{kPass1});
    noneWindow.scrollTo(2);
    EXPECT_EQ(noneWindow.valueColour(kSolar), QColor(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(errors.text(), "");
  }
  {
    CapturedErrors errors;
    const auto form = start("[SolarPanel 2 Curr]\n\nwarning = .. 420 mA\nalarm = .. 423\n");
    test::WindowDriver window(*form);
    form->openFiles(QStringList{kPass1});
    window.scrollTo(7);
    EXPECT_EQ(window.valueColour(kSolar), limitFillColour(LimitLevel::Alarm));  // the good line holds
    EXPECT_EQ(errors.text(), path + ":3: not a number: '420 mA'\n");
  }
  {
    CapturedErrors errors;
    Form1Seams given;
    given.limits = FieldLimits{};  // --limits: limits.ini is not read
    const auto form = start("[Nothing]\n", given);
    EXPECT_EQ(errors.text(), "");
  }
  {
    CapturedErrors errors;  // read, but without a single range: told where a desktop user looks
    const auto form = start(std::string_view("\xFF\xFE[\0B\0a\0t\0t\0]\0\n\0", 16));
    test::WindowDriver window(*form);
    EXPECT_EQ(window.status(), QString::fromStdString(path + " gives no valid warning or alarm range"));
    EXPECT_EQ(errors.text(), path + ":1: the file is written in UTF-16 (or UTF-32); save it as UTF-8\nvelmora4: " + path +
                                 " gives no valid warning or alarm range\n");
  }
  {
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    CapturedErrors errors;
    const auto form = start(std::nullopt);
    EXPECT_EQ(errors.text(), "velmora4: cannot read " + path + ": Is a directory\n");
  }
}

TEST(WindowLimitsLive, TheStatusLineCountsTheAlarmsOfALiveRun) {
  test::TempDir dir;
  test::writeFile(dir.file("limits.ini"), std::string_view("[Batt #1 Voltage]\nalarm = 100 ..\n"));  // every frame
  test::KissServer server;
  const auto log = sample::generate({.seed = 5, .telemetryFrames = 6, .stampEvery = 0});
  test::FixedTncDialog tnc;
  tnc.answer = {QStringLiteral("127.0.0.1"), static_cast<quint16>(server.port()), QString::fromStdString(dir.file("live.kss"))};
  DecodingState state;
  Form1 form(state, {nullptr, nullptr, nullptr, QString::fromStdString(dir.file("conf.ini")), &tnc});
  test::WindowDriver window(form);
  std::thread sender([&] {
    if (server.accept()) server.send(log.bytes);
  });
  window.connect();
  QElapsedTimer t;
  t.start();
  while (state.recordCount < 6 && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  sender.join();
  ASSERT_EQ(state.recordCount, 6);
  form.refreshLiveView();
  EXPECT_TRUE(window.status().endsWith(" \u2014 6 frames with alarms")) << window.status().toStdString();
  window.connect();  // Disconnect
  EXPECT_EQ(window.status(), tnc.answer.logPath + " \u2014 disconnected \u2014 6 frames with alarms");
}

TEST(DesktopProgram, TheLimitsFileIsNoLogFile) {
  const struct {
    std::vector<const char*> argv;
    std::vector<std::string> logs;
    std::optional<std::string> limits;
  } cases[] = {
      {{"velmora4", "--limits", "l.ini", "a.kss"}, {"a.kss"}, "l.ini"},
      {{"velmora4", "a.kss", "--limits=l.ini", "-", "--", "--limits", "b.kss"}, {"a.kss", "-", "--limits", "b.kss"}, "l.ini"},
      {{"velmora4", "--limits", "x.ini", "--limits", "y.ini"}, {}, "y.ini"},  // the last, as the parser takes it
      {{"velmora4", "--version", "a.kss"}, {"a.kss"}, std::nullopt},
  };
  for (const auto& c : cases) {
    const StartFiles files = startFiles(static_cast<int>(c.argv.size()), c.argv.data());
    EXPECT_EQ(files.logs, c.logs) << c.argv[1];
    EXPECT_EQ(files.limits, c.limits) << c.argv[1];
  }
}

// The arguments are read once, before any window: help and version need no display, and a
// wrong one ends the start with one line and a hint.
TEST(DesktopProgram, ArgumentsAreReadOnceAndAWrongOneIsOneLine) {
  test::TempDir dir;
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {{"--bogus", "a.kss"}, 2, "", "velmora4: unknown option '--bogus'\nTry 'velmora4 --help'\n"},
      {{"-x=1"}, 2, "", "velmora4: unknown option '-x'\nTry 'velmora4 --help'\n"},
      {{"--help", "a.kss"}, 0, startHelp(), ""},
      {{"a.kss", "--version"}, 0, std::string(kVersion) + "\n", ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv{VELMORA4_EXE};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const std::vector<std::string> noDisplay{"PATH=/usr/bin:/bin"};  // none may be needed
    EXPECT_EQ(test::waitForExit(test::startProcess(argv, dir.file("out.txt"), dir.file("err.txt"), false, &noDisplay)),
              c.status)
        << c.args[0];
    EXPECT_EQ(test::readFile(dir.file("out.txt")), c.out) << c.args[0];
    EXPECT_EQ(test::readFile(dir.file("err.txt")), c.err) << c.args[0];
  }
  EXPECT_TRUE(startHelp().starts_with("Usage: velmora4 [options] [FILE...]\n"));
  // The help states the sides --size takes, and they are the ones taken.
  std::string help;
  for (const char c : startHelp()) {
    if (c != ' ' && c != '\n') help += c;
    else if (!help.empty() && help.back() != ' ') help += ' ';
  }
  EXPECT_NE(help.find("each side from 100 to 8000"), std::string::npos) << help;
  for (const auto& [size, taken] : {std::pair{"100x8000", true}, {"99x500", false}, {"500x8001", false}}) {
    const char* argv[] = {"velmora4", "--export-chart", "c.png", "--size", size, "a.kss"};
    EXPECT_EQ(startFiles(6, argv).error.empty(), taken) << size;
  }
}

TEST(DesktopProgram, ALimitsFileThatCannotBeReadEndsTheStartWithStatusTwo) {
  test::TempDir dir;
  test::writeFile(dir.file("empty.ini"), std::string_view("[Nope]\nalarm = 1 .. 2\n"));
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--limits", dir.file("missing.ini"), dir.file("pass.kss")},
       "velmora4: cannot read " + dir.file("missing.ini") + ": No such file or directory\n"},
      {{"--limits=" + dir.path().string()}, "velmora4: cannot read " + dir.path().string() + ": Is a directory\n"},
      {{"--limits"}, "velmora4: --limits needs a value\nTry 'velmora4 --help'\n"},
      {{"--limits", dir.file("empty.ini")},  // read, but no range in it: the watch could never fire
       dir.file("empty.ini") + ":1: no field is called 'Nope'\nvelmora4: " + dir.file("empty.ini") +
           " gives no valid warning or alarm range\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv{VELMORA4_EXE};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(test::waitForExit(test::startProcess(argv, "", dir.file("err.txt"))), 2) << c.args[0];
    EXPECT_EQ(test::readFile(dir.file("err.txt")), c.err) << c.args[0];
  }
}

}  // namespace
}  // namespace velmora4
