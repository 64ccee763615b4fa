// SPDX-License-Identifier: GPL-3.0-or-later
// Finding one's way in a run: Go To a record or a time, the keys to the next and previous frame
// with a warning or an alarm, a click on a value box, the notes of the start that stay until the
// user acts, and where the dialogs of File start.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>
#include <filesystem>
#include <fstream>

#include "decoder/field_catalogue.h"
#include "tests/test_support.h"
#include "tests/ui_fakes.h"
#include "tests/window_driver.h"
#include "tools/sample_log.h"
#include "ui/window/form1.h"
#include "ui/window/go_to.h"
#include "ui/window/live_session.h"

namespace velmora4 {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
const QString kPass1 = QStringLiteral(VELMORA4_SOURCE_DIR "/examples/pass1.kss");
const int kBattery = static_cast<int>(fieldIndex(Field::Batt1Voltage));
const int kSolar = static_cast<int>(fieldIndex(Field::SolarPanel2Current));

TEST(GoTo, ARecordNumberOrAUtcTimeNamesTheRecordElseTheEntrySaysWhy) {
  RecordColumns table;
  for (const char* stamp : {"", "\t04.02.2016 12:05:49.973 UTC", "\t04.02.2016 12:05:49.973 UTC",
                            "\t04.02.2016 12:06:10.000 UTC", "\t04.02.2016 12:05:55.000 UTC",  // back: logs overlap
                            "\t05.02.2016 00:00:01.000 UTC"}) {
    ASSERT_TRUE(test::appendBlankRecord(table, stamp));
  }
  const struct {
    const char* entry;
    int shown;
    int record;
    const char* problem;
  } cases[] = {
      {"3", 4, 3, ""},
      {" #6 ", 4, 6, ""},
      {"0", 4, 0, "there is no record 0: the run has records 1 to 6"},
      {"99999999999999999999", 4, 0, "there is no record 99999999999999999999: the run has records 1 to 6"},
      {"", 4, 0, "type a record number or a UTC time"},
      {"noon", 4, 0, "\u201Cnoon\u201D is neither a record number nor a UTC time (dd.mm.yyyy hh:mm:ss, or hh:mm:ss)"},
      // The earliest stamp at or after the time, the first record of those carrying it.
      {"12:05", 4, 2, ""},
      {"04.02.2016 12:05:49.973 UTC", 4, 2, ""},
      {"12:05:50", 4, 5, ""},
      {"4.2.2016 12:06", 4, 4, ""},
      {"04.02.2016 12:06:10.001 utc", 4, 6, ""},
      {"00:00", 6, 6, ""},        // on the shown record's date
      {"12:05:50", 1, 5, ""},     // the shown record has no stamp: the run's first date
      {"05.02.2016 00:00:02", 4, 0,
       "no frame is stamped at or after 05.02.2016 00:00:02.000 UTC; the latest stamp is 05.02.2016 00:00:01.000 UTC"},
      {"31.02.2016 12:00", 4, 0, "31.02.2016 12:00:00.000 UTC is no date and time"},
  };
  for (const auto& c : cases) {
    const GoToTarget got = goToTarget(QString::fromUtf8(c.entry), table, 6, c.shown);
    EXPECT_EQ(got.record, c.record) << c.entry;
    EXPECT_EQ(got.problem, QString::fromUtf8(c.problem)) << c.entry;
  }
  EXPECT_EQ(goToTarget("12:00", table, 1, 1).problem, "no frame of the run has a readable time stamp");
}

TEST(GoTo, TheBoxGoesToWhatItIsGivenAndKeepsABadEntryWithWhy) {
  test::TempDir dir;
  DecodingState state;
  Form1 form(state, {.settingsFile = q(dir.file("conf.ini"))});
  test::WindowDriver window(form);
  EXPECT_EQ(window.widget<QAction>("MenuViewGoTo")->shortcut(), QKeySequence("Ctrl+G"));
  form.openFiles(QStringList{kPass1});
  const int count = window.lastPosition();
  EXPECT_EQ(window.goTo("7"), "");
  EXPECT_EQ(window.position(), 7);
  EXPECT_EQ(window.goTo(QString::number(count + 1)),
            QStringLiteral("there is no record %1: the run has records 1 to %2").arg(count + 1).arg(count));
  EXPECT_EQ(window.position(), 7);  // a bad entry goes nowhere
  EXPECT_EQ(window.goTo("12:06"), "");
  EXPECT_TRUE(window.header().contains("12:06:")) << window.header().toStdString();
}

// A run of 80 000 frames, all within the limits but three: a battery warning at #3, its alarm
// far away at #70 000, a solar panel's warning at #75 000.
class LimitKeys : public ::testing::Test {
 protected:
  static constexpr int kFrames = 80'000;
  void SetUp() override {
    test::writeFile(dir.file("conf.ini"), std::string_view("MAX_RECORDS=100000\n"));
    test::writeFile(dir.file("limits.ini"), std::string_view("[Batt #1 Voltage]\nwarning = 7.2 .. 8.3\nalarm = 7 .. 8.4\n"
                                                             "[SolarPanel 2 Curr]\nwarning = .. 420\n"));
    sample::RawTelemetry raw;
    raw.reading(Field::Batt1Voltage) = 800;
    raw.reading(Field::SolarPanel2Current) = 400;
    const auto frameWith = [&](Field field, double reading) {
      sample::RawTelemetry changed = raw;
      changed.reading(field) = reading;
      return sample::telemetryFrame(changed);
    };
    const auto normal = sample::telemetryFrame(raw);
    std::vector<std::uint8_t> log;
    for (int n = 1; n <= kFrames; ++n) {
      sample::appendFrame(log, n == 3       ? frameWith(Field::Batt1Voltage, 835)
                               : n == 70000 ? frameWith(Field::Batt1Voltage, 690)
                               : n == 75000 ? frameWith(Field::SolarPanel2Current, 421)
                                            : normal);
    }
    test::writeFile(dir.file("long.kss"), log);
  }

  test::TempDir dir;
  DecodingState state;
};

TEST_F(LimitKeys, StepToTheNextAndPreviousWarningOrAlarmOnAnyFieldOrTheChartedOnes) {
  Form1 form(state, {.settingsFile = q(dir.file("conf.ini"))});
  test::WindowDriver window(form);
  form.openFiles(QStringList{q(dir.file("long.kss"))});
  ASSERT_EQ(window.lastPosition(), kFrames);
  window.clickCaption(kBattery);
  window.scrollTo(1);
  const QString none;
  const struct {
    const char* command;
    const char* keys;
    int position;  // after the command
    QString status;  // what the status line then says; none: no word of an earlier step
  } steps[] = {
      {"MenuViewNextLimit", "F8", 3, none},
      {"MenuViewNextLimit", "F8", 70000, none},
      {"MenuViewNextLimit", "F8", 75000, none},
      {"MenuViewNextLimit", "F8", 75000, "no frame after #75000 has a warning or an alarm"},
      {"MenuViewPreviousLimit", "Shift+F8", 70000, none},
      {"MenuViewNextChartedLimit", "Ctrl+F8", 70000, "no frame after #70000 has a warning or an alarm of a charted field"},
      {"MenuViewPreviousChartedLimit", "Ctrl+Shift+F8", 3, none},
      {"MenuViewPreviousLimit", "Shift+F8", 3, "no frame before #3 has a warning or an alarm"},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(window.widget<QAction>(s.command)->shortcut(), QKeySequence(s.keys)) << s.command;
    window.choose(s.command);
    EXPECT_EQ(window.position(), s.position) << s.command << " to " << s.position;
    if (s.status.isEmpty()) {
      EXPECT_FALSE(window.status().contains("no frame")) << s.command << ": " << window.status().toStdString();
    } else {
      EXPECT_EQ(window.status(), s.status) << s.command;
    }
  }
  window.clickCaption(kSolar);  // a field without an alarm range, but with a warning range
  window.choose("MenuViewNextChartedLimit");
  EXPECT_EQ(window.position(), 75000);
  window.clickCaption(1);  // no range at all
  window.choose("MenuViewNextChartedLimit");
  EXPECT_EQ(window.status(), "no charted field has a warning or an alarm range");
  EXPECT_EQ(window.position(), 75000);
}

// A click on a value box charts its field as a click on its caption does; Ctrl adds or takes it
// away; a double click opens the frame view and leaves the chart as it was.
TEST(ValueBoxClicks, AClickChartsTheFieldAndCtrlAddsOrTakesItAway) {
  test::TempDir dir;
  DecodingState state;
  Form1 form(state, {.settingsFile = q(dir.file("conf.ini"))});
  test::WindowDriver window(form);
  form.openFiles(QStringList{kPass1});
  const struct {
    int field;
    Qt::KeyboardModifiers keys;
    int clicks;
    std::vector<int> charted;
  } clicks[] = {
      {5, Qt::NoModifier, 1, {5}},         {7, Qt::ControlModifier, 1, {5, 7}}, {0, Qt::ControlModifier, 1, {0, 5, 7}},
      {7, Qt::ControlModifier, 1, {0, 5}}, {9, Qt::NoModifier, 2, {0, 5}},      {5, Qt::ControlModifier, 2, {0, 5}},
  };
  for (const auto& c : clicks) {
    window.clickValue(c.field, c.keys, c.clicks);
    EXPECT_EQ(window.chartedFields(), c.charted) << c.field << (c.keys ? " with Ctrl" : "") << " x" << c.clicks;
  }
  EXPECT_TRUE(window.frameViewShown());
}

// A setting refused at the start stays in front of the status line, over the logs opened from
// the command line, until the user acts; pointing at the status line or pressing on it is
// reading it, not acting.
TEST(StartNotes, ARefusedSettingStaysOnTheStatusLineUntilTheUserActs) {
  for (const char* value : {"0", "abc", "20000000"}) {
    test::TempDir dir;
    test::writeFile(dir.file("conf.ini"), "MAX_RECORDS=" + std::string(value) + "\n");
    DecodingState state;
    Form1 form(state, {.settingsFile = q(dir.file("conf.ini"))});
    test::WindowDriver window(form);
    form.openFiles(QStringList{kPass1});
    const QString note = q(dir.file("conf.ini")) + ": MAX_RECORDS=" + value + " is not a whole number";
    EXPECT_TRUE(window.status().startsWith(note)) << window.status().toStdString();
    EXPECT_TRUE(window.status().endsWith(QStringLiteral(" \u2014 ") + kPass1)) << window.status().toStdString();
    EXPECT_EQ(window.statusTip(), window.status());
    // Through the window, as the platform delivers a click: the window sees it before the line.
    form.show();
    const QPointF onLine(window.widget<QLineEdit>("Text4")->mapTo(&form, QPoint(5, 5)));
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent click(type, onLine, form.mapToGlobal(onLine), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(form.windowHandle(), &click);
    }
    EXPECT_TRUE(window.status().startsWith(note)) << value;
    window.pressOnChart(Qt::Key_Right);  // the user's first act
    EXPECT_EQ(window.status(), kPass1) << value;
    EXPECT_EQ(window.position(), 2);
  }
}

TEST(OpenDialog, StartsInTheFolderOfTheRunsLogs) {
  test::TempDir dir;
  std::filesystem::create_directory(dir.file("logs"));
  std::filesystem::copy_file(kPass1.toStdString(), dir.file("logs/pass1.kss"));
  DecodingState state;
  test::FakeOpenDialog dialog;
  Form1 form(state, {.openDialog = &dialog, .settingsFile = q(dir.file("conf.ini"))});
  test::WindowDriver window(form);
  window.open();
  EXPECT_EQ(dialog.lastFolder, "");  // no run yet: where the platform's dialog starts
  form.openFiles(QStringList{q(dir.file("logs/pass1.kss"))});  // as from the command line
  window.open();  // cancelled: the same logs again
  EXPECT_EQ(dialog.lastFolder, q(dir.file("logs")));
  form.openFiles(QStringList{q(dir.file("gone/pass1.kss"))});
  window.open();
  EXPECT_EQ(dialog.lastFolder, "");
}

// The Connect dialog tells of the log it would append to, as its path is typed.
TEST(ConnectDialog, TellsOfAnExistingLogItWouldAppendTo) {
  test::TempDir dir;
  std::vector<std::uint8_t> three;
  for (int n = 0; n < 3; ++n) {
    sample::appendFrame(three, sample::stampFrame("04.02.2016 12:05:49.973 UTC"));
    sample::appendFrame(three, sample::telemetryFrame(sample::RawTelemetry{}));
  }
  test::writeFile(dir.file("three.kss"), three);
  test::writeFile(dir.file("empty.kss"), std::string_view());
  std::filesystem::create_directory(dir.file("folder.kss"));
  { std::ofstream(dir.file("huge.kss")); }
  std::filesystem::resize_file(dir.file("huge.kss"), 40u << 20);  // sparse: no byte to count
  const struct {
    std::string path;
    QString note;
  } cases[] = {
      {dir.file("new.kss"), ""},
      {dir.file("empty.kss"), ""},
      {dir.file("folder.kss"), ""},
      {dir.file("three.kss"), "appending to an existing log of 3 frames"},
      {dir.file("huge.kss"), "appending to an existing log of 42 MB"},
  };
  std::vector<QString> told;
  QTimer answer;
  answer.setSingleShot(true);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* box = QApplication::activeModalWidget();
    if (!box) return;
    auto* path = box->findChild<QLineEdit*>(QStringLiteral("LogPath"));
    auto* note = box->findChild<QLabel*>(QStringLiteral("ExistingLog"));
    for (const auto& c : cases) {
      path->setText(q(c.path));
      told.push_back(note->isHidden() ? QString() : note->text());
    }
    static_cast<QDialog*>(box)->reject();
  });
  answer.start(0);
  QtTncDialog dialog;
  EXPECT_FALSE(dialog.ask(nullptr, {QStringLiteral("127.0.0.1"), 8001, q(dir.file("three.kss"))}));
  ASSERT_EQ(told.size(), std::size(cases));
  for (std::size_t i = 0; i < told.size(); ++i) EXPECT_EQ(told[i], cases[i].note) << cases[i].path;
}

}  // namespace
}  // namespace velmora4
