// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as a user meets it: start-up, File > Open through a scripted dialog, the
// record view, field selection and the chart.
#include <gtest/gtest.h>

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QTimer>
#include <QToolTip>
#include <QRegularExpression>
#include <QElapsedTimer>
#include <QGraphicsTextItem>
#include <QWheelEvent>
#include <QApplication>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "decoder/value_text.h"
#include "tests/test_support.h"
#include "tests/ui_fakes.h"
#include "tests/window_driver.h"
#include "tools/sample_log.h"
#include "ui/chart/field_chart.h"
#include "ui/window/form1.h"
#include "ui/window/view_texts.h"

namespace velmora4 {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

class Window : public ::testing::Test {
 protected:
  Window() : form(state, {&dialog, &boxes, nullptr, q(dir.file("conf.ini"))}), window(form) {}

  QString logFile(const char* name, std::size_t frames, std::uint64_t seed, std::size_t stampEvery = 4) {
    const auto log = sample::generate({.seed = seed, .telemetryFrames = frames, .stampEvery = stampEvery});
    test::writeFile(dir.file(name), log.bytes);
    logs[name] = log;
    return q(dir.file(name));
  }
  void open(const QStringList& paths) {
    dialog.choose(paths);
    window.open();
  }

  test::TempDir dir;
  DecodingState state;
  test::FakeOpenDialog dialog;
  test::FakeMessageBoxes boxes;
  Form1 form;
  test::WindowDriver window;
  std::map<std::string, sample::Log> logs;
};

TEST_F(Window, StartUpState) {
  EXPECT_EQ(form.windowTitle(), "Velmora-4 Telemetry Decoder (QZ9ZQ)");
  EXPECT_EQ(form.centralWidget()->size(), QSize(678, 647));
  EXPECT_EQ(form.minimumSize(), form.size());  // the layout's size is the least
  EXPECT_TRUE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(window.selectedField(), -1);
  for (int i = 0; i < kFieldCount; ++i) {
    EXPECT_TRUE(window.value(i).isEmpty()) << i;
    EXPECT_TRUE(window.widget<QLineEdit>("Text1_" + QString::number(i))->isReadOnly()) << i;
  }
  EXPECT_EQ(window.caption(0), "Batt #1 Voltage  ");
  EXPECT_EQ(window.unit(10), QString::fromUtf8("m/s\u00B2"));
  EXPECT_EQ(window.unit(13), "");
  // Rows stand where the layout table puts them (twips / 15).
  const auto geometry = [&](const char* name) { return window.widget<QWidget>(name)->geometry(); };
  EXPECT_EQ(geometry("Option1_35"), QRect(456, 248, 121, 17));
  EXPECT_EQ(geometry("Option1_36").topLeft(), QPoint(456, 232));
  EXPECT_EQ(geometry("Option1_40").topLeft(), QPoint(8, 264));
  EXPECT_EQ(geometry("Text1_0"), QRect(136, 8, 49, 19));
  EXPECT_EQ(geometry("Label2_9").topLeft(), QPoint(640, 88));
  EXPECT_EQ(geometry("HScroll1"), QRect(584, 616, 89, 25));
  EXPECT_FALSE(window.scrollEnabled());
  EXPECT_EQ(window.position(), 1);
  EXPECT_TRUE(window.bars());
  EXPECT_TRUE(window.screenshotButtonShown());
  EXPECT_TRUE(window.widget<QWidget>("List3")->isHidden());
  EXPECT_TRUE(window.widget<QWidget>("Picture2")->isHidden());
  EXPECT_TRUE(window.header().isEmpty());
  EXPECT_TRUE(window.counter().isEmpty());
  EXPECT_TRUE(window.status().isEmpty());
  EXPECT_TRUE(window.chartTitle().isEmpty());
  EXPECT_TRUE(form.ImagePath().endsWith('/'));
  const QStringList menus{"MnuFile", "MenuFileOpen", "MenuFileExit", "MnuSettings", "WriteCSVFile", "WriteCSVFileShown",
                          "WriteTLMFile", "MnuInfo"};
  for (const QString& name : menus) EXPECT_NE(form.findChild<QObject*>(name), nullptr) << name.toStdString();
  EXPECT_EQ(window.commandText("MnuInfo"), "Info");
  EXPECT_EQ(window.widget<QMenu>("MnuSettings")->title(), "TLM File");
}

// Grown, the chart takes the new room; the field grid stays, the bottom bar follows the edges.
TEST_F(Window, AGrownWindowGivesTheChartTheRoom) {
  form.show();
  open({logFile("a.kss", 120, 4)});
  window.clickCaption(0);
  const auto geometry = [&](const char* name) { return window.widget<QWidget>(name)->geometry(); };
  const QRect value = geometry("Text1_0");
  const QRect frame = geometry("Frame1");
  const QRect chart = geometry("MSChart1");
  const QRect status = geometry("Text4");
  const QRect counter = geometry("Text2");
  const QRect scroll = geometry("HScroll1");
  const QRect check = geometry("Check1");
  form.resize(form.size() + QSize(300, 200));
  QCoreApplication::processEvents();
  ASSERT_EQ(form.centralWidget()->size(), QSize(978, 847));
  EXPECT_EQ(geometry("Text1_0"), value);
  EXPECT_EQ(geometry("Option1_40"), QRect(8, 264, 121, 17));
  EXPECT_EQ(geometry("Frame1"), frame.adjusted(0, 0, 300, 200));
  EXPECT_EQ(geometry("MSChart1"), chart.adjusted(0, 0, 300, 200));
  EXPECT_EQ(geometry("Check1"), check.translated(300, 200));  // still at the chart's lower right
  EXPECT_EQ(geometry("HScroll1"), scroll.translated(300, 200));
  EXPECT_EQ(geometry("Text2"), counter.translated(300, 200));
  EXPECT_EQ(geometry("Text4"), status.adjusted(0, 200, 300, 200));
  const QImage shot = window.chart().grab().toImage();
  EXPECT_EQ(shot.size(), chart.size() + QSize(300, 200));
  // Back to the layout's size, everything is where the layout puts it.
  form.resize(form.minimumSize());
  QCoreApplication::processEvents();
  for (const char* name : {"Frame1", "MSChart1", "Text4", "Text2", "HScroll1", "Check1"}) {
    EXPECT_EQ(geometry(name), (std::map<std::string, QRect>{{"Frame1", frame}, {"MSChart1", chart}, {"Text4", status},
                                                             {"Text2", counter}, {"HScroll1", scroll}, {"Check1", check}}[name]))
        << name;
  }
}

// The place is kept in conf.ini as the user left it, and given back when it is on a screen.
TEST(WindowPlaceSetting, TheWindowOpensWhereItWasLeft) {
  const auto settle = [] {  // as long as the window waits for a window manager to place it
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 700) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  };
  test::TempDir dir;
  const std::string settings = dir.file("conf.ini");
  test::writeFile(settings, std::string_view("SCREENSHOT=YES\r\n"));
  {
    DecodingState state;
    Form1 form(state, {.settingsFile = QString::fromStdString(settings)});
    EXPECT_FALSE(form.placeAsSaved());
    form.show();
    settle();
    form.close();  // not moved: nothing written
    EXPECT_EQ(test::readFile(settings), "SCREENSHOT=YES\r\n");
  }
  {
    DecodingState state;
    Form1 form(state, {.settingsFile = QString::fromStdString(settings)});
    form.show();
    settle();
    form.setGeometry(20, 30, 760, 700);
    form.close();
    EXPECT_EQ(test::readFile(settings), "SCREENSHOT=YES\r\nWINDOW=20,30,760,700\r\n");
  }
  {
    DecodingState state;
    Form1 form(state, {.settingsFile = QString::fromStdString(settings)});
    EXPECT_TRUE(form.placeAsSaved());
    form.show();
    settle();
    EXPECT_EQ(form.geometry(), QRect(20, 30, 760, 700));
    form.close();  // where it was put: nothing written
    EXPECT_EQ(test::readFile(settings), "SCREENSHOT=YES\r\nWINDOW=20,30,760,700\r\n");
  }
  // Off every screen (a monitor since unplugged), or with its top out of reach: ignored, and the
  // window is centred instead. (The offscreen screen is 800 x 600.)
  for (const char* place : {"WINDOW=9000,9000,760,700\r\n", "WINDOW=750,550,760,700\r\n", "WINDOW=0,-100,760,700\r\n"}) {
    test::writeFile(settings, std::string_view(place));
    DecodingState state;
    Form1 form(state, {.settingsFile = QString::fromStdString(settings)});
    EXPECT_FALSE(form.placeAsSaved()) << place;
  }
}

TEST(ChartPanes, FieldsOfOneUnitShareAPaneAndThePlotAreasLineUp) {
  EXPECT_EQ(panesByUnit({"V", "V", "mA", "V", "", "mA"}), (std::vector<int>{0, 0, 1, 0, 2, 1}));
  EXPECT_EQ(panesByUnit({"mG"}), (std::vector<int>{0}));
  // States each in a pane of their own, apart from the unitless numbers too.
  EXPECT_EQ(panesByUnit({"", "", "V", "", ""}, {false, true, false, true, false}), (std::vector<int>{0, 1, 2, 3, 0}));
  // Each pane laid out on its own: a long y label pushes one plot right, another ends earlier.
  const std::vector<QRectF> aligned =
      alignedPlotAreas({QRectF(30.4, 4, 600, 100), QRectF(52.2, 120, 590.5, 100), QRectF(41, 236, 601, 80)});
  for (const QRectF& area : aligned) {
    EXPECT_EQ(area.left(), 53);  // the innermost, on a whole pixel
    EXPECT_EQ(area.right(), 630);
  }
  EXPECT_EQ(aligned[1].top(), 120);
  EXPECT_EQ(aligned[2].height(), 80);
}

// Ctrl+click builds a chart of several fields: one pane per unit, one x axis, one legend entry
// and one statistic each; a plain click goes back to one field.
TEST_F(Window, CtrlClickChartsSeveralFieldsInPanesByUnit) {
  form.show();
  open({logFile("a.kss", 300, 21, 1)});
  form.resize(form.size() + QSize(200, 150));
  FieldChart& chart = window.chart();
  window.clickCaption(0);    // Batt #1 Voltage, V
  window.ctrlClickCaption(1);   // Batt #2 Voltage, V: the same pane
  window.ctrlClickCaption(4);   // SolarPanel 1 Curr, mA: a pane below
  window.ctrlClickCaption(18);  // Magn Field Str Y, mG: long y labels
  chart.grab();
  EXPECT_EQ(window.chartedFields(), (std::vector<int>{0, 1, 4, 18}));
  ASSERT_EQ(chart.fieldCount(), 4);
  ASSERT_EQ(chart.paneCount(), 3);
  EXPECT_EQ(chart.legendOf(0), (QStringList{QString::fromUtf8("\u25A0 Batt #1 Voltage (V)"), QString::fromUtf8("\u25A0 Batt #2 Voltage (V)")}));
  EXPECT_EQ(chart.legendOf(1), QStringList{QString::fromUtf8("\u25A0 SolarPanel 1 Curr (mA)")});
  for (int p = 1; p < 3; ++p) {
    EXPECT_EQ(chart.plotAreaOf(p).left(), chart.plotAreaOf(0).left()) << p;
    EXPECT_EQ(chart.plotAreaOf(p).right(), chart.plotAreaOf(0).right()) << p;
    EXPECT_GT(chart.plotAreaOf(p).top(), chart.plotAreaOf(p - 1).bottom()) << p;  // stacked, apart
  }
  // Bars only where a pane holds one field; the shared pane draws lines.
  EXPECT_TRUE(window.bars());
  EXPECT_FALSE(chart.drawnAsBars(0));
  EXPECT_TRUE(chart.drawnAsBars(2));
  EXPECT_EQ(window.chartTitle(), "Batt #1 Voltage, Batt #2 Voltage, SolarPanel 1 Curr, Magn Field Str Y");
  const QString statistics = window.chartStatistics();
  EXPECT_TRUE(statistics.startsWith("#1-300: Batt #1 Voltage min ")) << statistics.toStdString();
  for (const char* name : {"Batt #2 Voltage min", "SolarPanel 1 Curr min", "Magn Field Str Y min"}) {
    EXPECT_TRUE(statistics.contains(QString::fromUtf8("\u00B7  ") + name)) << name;
  }
  // One zoom, one cursor, one read-out for all.
  chart.zoomBy(0.5, 150);
  window.scrollTo(150);
  const QPointF middle = chart.plotAreaOf(2).center();
  EXPECT_EQ(chart.rowAt(middle.toPoint()), chart.rowAt(QPointF(middle.x(), chart.plotAreaOf(0).center().y()).toPoint()));
  EXPECT_EQ(chart.cursorRow(), 150);
  const QString hover = chart.hoverText(150);
  EXPECT_TRUE(hover.startsWith("#150  Batt #1 Voltage " + window.value(0) + " V  \u00B7  Batt #2 Voltage " + window.value(1) + " V"))
      << hover.toStdString();
  EXPECT_TRUE(hover.contains("Magn Field Str Y " + window.value(18) + " mG")) << hover.toStdString();
  // Taken away again, and no more than six.
  window.ctrlClickCaption(1);
  EXPECT_EQ(window.chartedFields(), (std::vector<int>{0, 4, 18}));
  EXPECT_EQ(chart.paneCount(), 3);
  const QString status = window.status();
  for (const int f : {20, 21, 22, 23}) window.ctrlClickCaption(f);
  EXPECT_EQ(window.chartedFields(), (std::vector<int>{0, 4, 18, 20, 21, 22}));
  EXPECT_TRUE(window.status().contains("up to six fields"));
  window.ctrlClickCaption(23);  // still full: the hint stays
  EXPECT_TRUE(window.status().contains("up to six fields"));
  window.ctrlClickCaption(22);  // room again: the hint goes, the line before it comes back
  EXPECT_EQ(window.status(), status);
  // A plain click charts that one field alone, as bars.
  window.clickCaption(4);
  EXPECT_EQ(window.chartedFields(), std::vector<int>{4});
  EXPECT_EQ(chart.paneCount(), 1);
  EXPECT_TRUE(chart.drawnAsBars(0));
  EXPECT_EQ(window.chartTitle(), "SolarPanel 1 Curr (mA)");
  // The chart keeps one field at least, and says so.
  window.ctrlClickCaption(4);
  EXPECT_EQ(window.chartedFields(), std::vector<int>{4});
  EXPECT_TRUE(window.status().contains("one field at least")) << window.status().toStdString();
  window.clickCaption(5);
  EXPECT_EQ(window.status(), status);
  window.clickCaption(4);
  // An "n/a" field is read out without a unit.
  const int temperature = static_cast<int>(fieldIndex(Field::TorqueCoilTemperatureX));
  window.ctrlClickCaption(temperature);
  EXPECT_TRUE(chart.hoverText(150).contains("TorqCoil Temp X n/a  ")) << chart.hoverText(150).toStdString();
  // ON/OFF states would hide each other in one pane: each has its own, drawn as bars.
  ASSERT_EQ(chart.paneCount(), 2);
  window.ctrlClickCaption(static_cast<int>(fieldIndex(Field::CrossLink)));
  window.ctrlClickCaption(static_cast<int>(fieldIndex(Field::CameraStatus)));
  EXPECT_EQ(chart.paneCount(), 4);
  EXPECT_TRUE(chart.drawnAsBars(2));
  EXPECT_TRUE(chart.drawnAsBars(3));
}

// Six panes fit the default window: every y label is whole, and the labels follow a pane's
// height both ways without drifting from the data.
TEST_F(Window, StackedPanesKeepTheirYLabelsWhole) {
  form.show();
  open({logFile("a.kss", 300, 21, 1)});
  FieldChart& chart = window.chart();
  window.clickCaption(0);  // V
  for (const int f : {4, 10, 17, 20, 26}) window.ctrlClickCaption(f);  // mA, m/s², mG, rad/s, C
  ASSERT_EQ(chart.paneCount(), 6);
  // The names give way to the statistics; the legend has each in full.
  EXPECT_TRUE(window.chartTitle().startsWith("Batt #1 Voltage, SolarPanel 1 Curr")) << window.chartTitle().toStdString();
  EXPECT_TRUE(window.chartTitle().endsWith(u'\u2026')) << window.chartTitle().toStdString();
  const auto cutLabels = [&] {
    chart.grab();
    QStringList cut;
    for (QGraphicsItem* item : chart.scene()->items()) {
      auto* text = dynamic_cast<QGraphicsTextItem*>(item);
      if (text && text->isVisible() && (text->toPlainText().contains("...") || text->toPlainText().contains(u'\u2026'))) {
        cut.push_back(text->toPlainText());
      }
    }
    return cut;
  };
  EXPECT_EQ(cutLabels(), QStringList());
  std::vector<FieldChart::YAxisShown> small;
  for (int p = 0; p < 6; ++p) {
    small.push_back(chart.yAxisOf(p));
    EXPECT_GE(small.back().labels, 2) << p;
    EXPECT_EQ(chart.plotAreaOf(p).height(), chart.plotAreaOf(0).height()) << p;  // the x labels' strip aside
  }
  // Four names in one pane at the default width: the legend takes a second row, inside the plot.
  window.clickCaption(0);
  for (const int f : {1, 4, 5, 6, 7}) window.ctrlClickCaption(f);  // V, V, mA, mA, mA, mA
  ASSERT_EQ(chart.paneCount(), 2);
  chart.grab();
  EXPECT_TRUE(chart.plotAreaOf(1).contains(chart.legendPlaceOf(1)))
      << chart.legendPlaceOf(1).right() << " beyond " << chart.plotAreaOf(1).right();
  window.clickCaption(0);
  for (const int f : {4, 10, 17, 20, 26}) window.ctrlClickCaption(f);
  ASSERT_EQ(chart.paneCount(), 6);

  form.resize(form.size() + QSize(0, 500));
  QCoreApplication::processEvents();
  EXPECT_EQ(cutLabels(), QStringList());
  EXPECT_GT(chart.yAxisOf(0).labels, small[0].labels);  // room for more
  form.resize(form.minimumSize());
  QCoreApplication::processEvents();
  for (int p = 0; p < 6; ++p) EXPECT_EQ(chart.yAxisOf(p), small[static_cast<std::size_t>(p)]) << p;
}

// The charted fields are kept by caption and come back with the next window's first run.
TEST(ChartFieldsSetting, TheWindowChartsTheFieldsItWasLeftWith) {
  test::TempDir dir;
  const std::string settings = dir.file("conf.ini");
  test::writeFile(dir.file("a.kss"), sample::generate({.seed = 3, .telemetryFrames = 30}).bytes);
  const QStringList log{QString::fromStdString(dir.file("a.kss"))};
  {
    DecodingState state;
    Form1 form(state, {.settingsFile = QString::fromStdString(settings)});
    test::WindowDriver window(form);
    form.openFiles(log);
    EXPECT_EQ(window.chartedFields(), std::vector<int>{0});
    EXPECT_FALSE(std::filesystem::exists(settings));  // field 0 by itself is no choice to keep
    window.clickCaption(13);
    window.ctrlClickCaption(10);
    EXPECT_FALSE(std::filesystem::exists(settings));  // kept when the window closes, not per click
    form.close();
    EXPECT_EQ(test::readFile(settings), "CHART_FIELDS=Quaternion 1,Acceleration X\r\n");
  }
  DecodingState state;
  Form1 form(state, {.settingsFile = QString::fromStdString(settings)});
  test::WindowDriver window(form);
  form.openFiles(log);
  EXPECT_EQ(window.chartedFields(), (std::vector<int>{10, 13}));
  EXPECT_EQ(window.chart().fieldCount(), 2);
  EXPECT_EQ(window.chartTitle(), "Quaternion 1, Acceleration X");
}

// A number wider than its box shows its start, the sign first, and the whole of it in the tip.
TEST_F(Window, AWideValueShowsItsSignAndTellsItAllInItsTip) {
  sample::RawTelemetry raw;
  raw.reading(Field::MagneticFieldX) = -12345.5;  // exact as a single
  raw.reading(Field::MagneticFieldY) = 0.25f;
  test::Bytes log;
  sample::appendFrame(log, sample::telemetryFrame(raw));
  test::writeFile(dir.file("wide.kss"), log);
  form.show();
  open({q(dir.file("wide.kss"))});
  const int x = static_cast<int>(fieldIndex(Field::MagneticFieldX));
  const int y = static_cast<int>(fieldIndex(Field::MagneticFieldY));
  ASSERT_EQ(window.value(x), "-12345500.00");
  EXPECT_EQ(window.widget<QLineEdit>("Text1_" + QString::number(x))->cursorPosition(), 0);
  EXPECT_EQ(window.valueTip(x), "-12345500.00 mG");
  EXPECT_EQ(window.value(y), "250.00");
  EXPECT_EQ(window.valueTip(y), "");  // it fits: nothing to add
}

TEST_F(Window, OneFileShowsItsRecordsAndScrolls) {
  const QString path = logFile("pass.kss", 12, 1);
  open({path});
  EXPECT_EQ(dialog.lastFilters.front(), "Log Files (*.kss)");
  EXPECT_EQ(state.recordCount, 12);
  EXPECT_EQ(window.status(), path);
  EXPECT_TRUE(window.scrollEnabled());
  EXPECT_EQ(window.lastPosition(), 12);
  EXPECT_EQ(window.counter(), "#1 / 12");
  const TelemetryRecord& first = logs["pass.kss"].expected[0];
  EXPECT_EQ(window.header(), "QZ9ZQ-1 -> " + QString::fromLatin1(first.stamp));
  EXPECT_EQ(window.value(26), "n/a");
  EXPECT_TRUE(window.value(29) == "ON" || window.value(29) == "OFF");
  EXPECT_EQ(window.value(0), q(formatTwoDecimals(first.values[0], ".")));
  EXPECT_EQ(window.value(4), q(formatPlainNumber(first.values[4], ".")));

  window.scrollTo(5);
  EXPECT_EQ(window.counter(), "#5 / 12");
  EXPECT_EQ(window.value(0), q(formatTwoDecimals(logs["pass.kss"].expected[4].values[0], ".")));
}

TEST_F(Window, BatchDecodesInSortedOrderAsOneRun) {
  const QString b = logFile("b.kss", 6, 2);
  const QString a = logFile("A.kss", 4, 1);
  QStringList shown;
  window.watchStatus([&](const QString& t) { shown.push_back(t); });
  open({b, a});
  EXPECT_EQ(window.files(), (QStringList{a, b}));
  EXPECT_EQ(shown, (QStringList{a, b}));
  EXPECT_EQ(state.recordCount, 10);
  EXPECT_EQ(state.record(5).values, logs["b.kss"].expected[0].values);
  EXPECT_EQ(q(state.currentInputPath), b);
  EXPECT_EQ(window.counter(), "#1 / 10");
}

TEST_F(Window, CancelDecodesThePreviousSelectionAgain) {
  dialog.cancel();
  window.open();  // nothing chosen yet: nothing decoded
  EXPECT_EQ(state.recordCount, 0);
  EXPECT_TRUE(state.currentInputPath.empty());
  EXPECT_FALSE(window.scrollEnabled());

  open({logFile("a.kss", 3, 1), logFile("b.kss", 2, 2)});
  test::setReading(state.RecordTable, 1, 0, 65535);  // proof that the run is decoded anew
  dialog.cancel();
  window.open();
  EXPECT_EQ(state.recordCount, 5);
  EXPECT_EQ(state.record(1).values[0], logs["a.kss"].expected[0].values[0]);
}

TEST_F(Window, TooManyFilesIsToldAndDecodesNothing) {
  open({logFile("a.kss", 3, 1)});
  const QString shown = window.value(0);
  dialog.tooMany();
  window.open();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, QString::fromUtf8("Es wurden zu viele Dateien ausgew\u00E4hlt!"));
  EXPECT_EQ(boxes.shown[0].title, "Velmora-4 Telemetry Decoder (QZ9ZQ)");
  EXPECT_EQ(boxes.shown[0].icon, MessageIcon::None);
  EXPECT_EQ(state.recordCount, 3);  // the run shown stays, as the window shows it
  EXPECT_EQ(window.value(0), shown);
  EXPECT_EQ(window.files().size(), 1);  // the selection is kept
}

// Wherever the last run was left, shorter or longer, the next starts at its first record.
TEST_F(Window, ANewRunStartsAtItsFirstRecord) {
  open({logFile("long.kss", 9, 1)});
  for (const auto& [name, frames] : {std::pair{"short.kss", 4}, std::pair{"longer.kss", 12}}) {
    window.scrollTo(window.lastPosition() - 1);
    open({logFile(name, static_cast<std::size_t>(frames), 2)});
    EXPECT_EQ(window.position(), 1) << name;
    EXPECT_EQ(window.counter(), "#1 / " + QString::number(frames));
    EXPECT_EQ(window.value(0), q(formatTwoDecimals(logs[name].expected[0].values[0], "."))) << name;
  }
}

// Through the real chart, laid out on screen: each new run's axis labels are its own rows.
TEST_F(Window, ARunWithFewerRecordsReplacesTheChartOfTheLongerOne) {
  form.show();
  for (const auto& [name, frames] : std::vector<std::pair<const char*, std::size_t>>{
           {"p60.kss", 60}, {"p25.kss", 25}, {"p0.kss", 0}, {"p50.kss", 50}, {"p30.kss", 30}}) {
    open({logFile(name, frames, frames + 1, 1)});
    window.chart().grab();  // lays the chart out as it is painted
    ASSERT_EQ(window.chart().rowCount(), static_cast<int>(frames)) << name;
    EXPECT_EQ(window.counter(), frames == 0 ? QString("#0 / 0") : counterText(window.position(), static_cast<int>(frames))) << name;
    QStringList expected;
    for (int r = 1; r <= static_cast<int>(frames); ++r) expected.push_back(window.chart().rowLabel(r));
    // With seconds where the minutes repeat: hh:mm:ss of a row whose label is hh:mm.
    for (const QString& label : window.chart().axisLabels()) EXPECT_TRUE(expected.contains(label.left(5))) << name;
    window.scrollTo(window.lastPosition());
  }
  dialog.cancel();  // the same selection decoded again
  window.open();
  window.chart().grab();
  EXPECT_EQ(window.chart().rowCount(), 30);
}

// A log of more than 8 MiB is decoded in pieces: the chart shows the first piece's records
// while the rest is decoded, and a Cancel or a close meanwhile ends the decoding, keeping those
// records.
TEST_F(Window, ALargeLogIsShownWhileItIsDecodedAndACancelOrACloseEndsIt) {
  const QString path = logFile("large.kss", 80000, 3);
  enum class End { AtTheEnd, Cancel, Close };
  for (const End end : {End::AtTheEnd, End::Cancel, End::AtTheEnd, End::Close}) {
    const bool close = end == End::Close;
    std::vector<int> rowsWhileDecoding;
    window.watchStatistics([&](const QString&, qint64) {
      if (!form.isDecoding()) return;
      rowsWhileDecoding.push_back(window.chart().rowCount());
      if (end == End::Cancel && rowsWhileDecoding.size() == 1) {
        ASSERT_TRUE(window.cancelShown());
        window.cancel();
      }
      if (close) form.close();
    });
    open({path});
    window.watchStatistics([](const QString&, qint64) {});
    ASSERT_FALSE(rowsWhileDecoding.empty()) << close;
    EXPECT_GT(rowsWhileDecoding.front(), 0) << close;
    EXPECT_LT(rowsWhileDecoding.front(), kRecordCapacity) << close;  // one piece's
    EXPECT_FALSE(form.isDecoding());
    EXPECT_FALSE(window.cancelShown());
    if (end == End::Cancel) {
      EXPECT_EQ(state.recordCount, rowsWhileDecoding.front());
      EXPECT_EQ(window.status(), path + QStringLiteral(" \u2014 decoding cancelled"));
      EXPECT_TRUE(window.enabled(QStringLiteral("MenuFileOpen")));  // and the next open reads it all
    } else if (!close) {
      EXPECT_EQ(window.chart().rowCount(), kRecordCapacity);
      EXPECT_EQ(window.counter(), "#1 / 10000");
      EXPECT_EQ(window.status(), path + QStringLiteral(" \u2014 70000 frames beyond the 10000 records left out"));
    } else {
      EXPECT_EQ(state.recordCount, rowsWhileDecoding.front());
    }
  }
}

TEST_F(Window, EmptyRunShowsNoRecord) {
  open({logFile("a.kss", 5, 1)});
  test::writeFile(dir.file("empty.kss"), test::Bytes{0xC0, 0xC0, 0x01});
  open({q(dir.file("empty.kss"))});
  EXPECT_EQ(state.recordCount, 0);
  EXPECT_EQ(window.counter(), "#0 / 0");
  EXPECT_TRUE(window.header().isEmpty());
  for (int i = 0; i < kFieldCount; ++i) EXPECT_TRUE(window.value(i).isEmpty()) << i;
  EXPECT_FALSE(window.scrollEnabled());
  EXPECT_EQ(window.chart().rowCount(), 0);
  EXPECT_EQ(window.status(), q(dir.file("empty.kss")) + QString::fromUtf8(" \u2014 the log held no telemetry frame, 1 frame cut off by the end of its file"));
  test::writeFile(dir.file("stamps.kss"), test::kissFrame(test::bytes({9, '1', ' ', 'U', 'T', 'C'})));
  open({q(dir.file("empty.kss")), q(dir.file("stamps.kss"))});
  EXPECT_EQ(window.status(), q(dir.file("stamps.kss")) + QString::fromUtf8(" \u2014 the logs held no telemetry frame, 1 frame cut off by the end of its file"));
}

TEST_F(Window, FieldClickCaptionsHighlightsAndCharts) {
  open({logFile("a.kss", 6, 1, 2)});
  EXPECT_EQ(window.selectedField(), 0);
  EXPECT_EQ(window.chartTitle(), "Batt #1 Voltage   (V)");

  window.clickCaption(17);
  EXPECT_EQ(window.selectedField(), 17);
  EXPECT_EQ(window.chartTitle(), "Magn Field Str X  (mG)");
  EXPECT_EQ(window.valueColour(17), QColor(255, 255, 192));
  EXPECT_EQ(window.valueColour(0), QColor(255, 255, 255));
  ASSERT_EQ(window.chart().rowCount(), 6);
  EXPECT_EQ(window.chart().chartType(), FieldChart::kBarChart);
  EXPECT_EQ(window.chart().penWidth(), 1.0f);
  const auto& records = logs["a.kss"].expected;
  for (int r = 1; r <= 6; ++r) {
    EXPECT_DOUBLE_EQ(window.chart().value(r), std::stod(formatPlainNumber(records[static_cast<std::size_t>(r - 1)].values[17], ".")));
    // Stamps "dd.mm.yyyy hh:mm:ss.mmm UTC" label their rows hh:mm.
    EXPECT_EQ(window.chart().rowLabel(r), QString::fromLatin1(records[static_cast<std::size_t>(r - 1)].stamp).mid(12, 5));
  }

  window.setBars(false);  // the style counts from the next fill
  EXPECT_EQ(window.chart().chartType(), FieldChart::kBarChart);
  window.clickCaption(13);
  EXPECT_EQ(window.chartTitle(), "Quaternion 1     ");
  EXPECT_EQ(window.chart().chartType(), FieldChart::kLineChart);
  EXPECT_EQ(window.chart().penWidth(), 100.0f);
  EXPECT_TRUE(window.chart().lineSeries()->isVisible());
  EXPECT_EQ(window.chart().lineSeries()->count(), 6);
}

TEST_F(Window, CommandsWaitWhileARunIsDecoded) {
  const QString path = logFile("a.kss", 5, 1);
  bool checked = false;
  // Runs at the first yield of the run, while the window decodes.
  QTimer::singleShot(0, &form, [&] {
    checked = true;
    EXPECT_TRUE(form.isDecoding());
    EXPECT_FALSE(window.enabled("MenuFileOpen"));
    EXPECT_FALSE(window.enabled("WriteCSVFile"));
    EXPECT_FALSE(window.enabled("WriteCSVFileShown"));
    EXPECT_FALSE(window.enabled("SaveChartAs"));
    EXPECT_FALSE(window.enabled("WriteTLMFile"));
    EXPECT_FALSE(window.enabled("MenuViewGoTo"));
    EXPECT_FALSE(window.screenshotEnabled());
    // The item fires all the same, as a click already on its way would: refused, no second
    // dialog, no second run.
    emit window.widget<QAction>("MenuFileOpen")->triggered();
  });
  open({path});
  EXPECT_TRUE(checked);
  EXPECT_EQ(dialog.calls, 1);
  EXPECT_EQ(state.recordCount, 5);
  EXPECT_TRUE(window.enabled("MenuFileOpen"));
  EXPECT_TRUE(window.enabled("MenuViewGoTo"));
  EXPECT_TRUE(window.screenshotEnabled());
}

// A FIFO is read as its writer sends: the window answers meanwhile, and closing it ends the run
// although the writer never finishes.
TEST_F(Window, AFifoKeepsTheWindowAnsweringAndClosingEndsTheRun) {
  const std::string fifo = dir.file("tnc.kss");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const auto log = sample::generate({.seed = 5, .telemetryFrames = 5});
  std::atomic<bool> release = false;
  std::thread writer([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    if (::write(fd, log.bytes.data(), log.bytes.size()) < 0) release = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ::close(fd);
  });
  QTimer watch;
  int ticks = 0;
  QObject::connect(&watch, &QTimer::timeout, &form, [&] {
    ++ticks;
    if (state.recordCount == 5 || ticks > 500) form.close();
  });
  watch.start(10);
  open({q(fifo)});
  release = true;
  writer.join();
  EXPECT_EQ(state.recordCount, 5);
  EXPECT_LE(ticks, 500);
  EXPECT_FALSE(form.isDecoding());
}

TEST_F(Window, FramesBeyondCapacityAreToldAfterTheRun) {
  const auto log = sample::generate({.seed = 4, .telemetryFrames = kRecordCapacity + 3, .keepExpected = false});
  test::writeFile(dir.file("big.kss"), log.bytes);
  open({q(dir.file("big.kss"))});
  EXPECT_EQ(state.recordCount, kRecordCapacity);
  EXPECT_EQ(window.lastPosition(), kRecordCapacity);
  EXPECT_EQ(window.chart().rowCount(), kRecordCapacity);
  EXPECT_TRUE(window.status().endsWith("3 frames beyond the 10000 records left out")) << window.status().toStdString();
  // The window's CSV holds what it keeps, and says so.
  window.exportCsv();
  EXPECT_EQ(window.status(), q(dir.file("big.csv")) + " has been written: the 10000 records kept; 3 frames beyond them "
                                                      "are not in it (velmora4-decode writes every frame)");

  // The longest counter is not clipped: the box takes room from the status line to its left.
  window.scrollTo(9999);
  EXPECT_EQ(window.counter(), "#9999 / 10000");
  const auto* counter = window.widget<QLineEdit>("Text2");
  EXPECT_GE(counter->width(), counter->fontMetrics().horizontalAdvance("#9999 / 10000") + 4);
  EXPECT_EQ(counter->geometry().right(), 576);  // its right edge stays where the layout puts it
  EXPECT_LT(window.widget<QLineEdit>("Text4")->geometry().right(), counter->x());
}

// MAX_RECORDS in the settings file raises (or lowers) what a run keeps; the rest is counted.
TEST(WindowCapacity, MaxRecordsSetsHowManyRecordsARunKeeps) {
  test::TempDir dir;
  test::writeFile(dir.file("conf.ini"), std::string_view("MAX_RECORDS=25\r\n"));
  const auto log = sample::generate({.seed = 5, .telemetryFrames = 40});
  test::writeFile(dir.file("long.kss"), log.bytes);
  DecodingState state;
  Form1 form(state, {.settingsFile = QString::fromStdString(dir.file("conf.ini"))});
  test::WindowDriver window(form);
  form.openFiles(QStringList{QString::fromStdString(dir.file("long.kss"))});
  EXPECT_EQ(state.recordCount, 25);
  EXPECT_EQ(window.lastPosition(), 25);
  EXPECT_EQ(window.chart().rowCount(), 25);
  EXPECT_EQ(window.chart().value(25), log.expected[24].values[0]);
  EXPECT_TRUE(window.status().endsWith("15 frames beyond the 25 records left out")) << window.status().toStdString();
  EXPECT_EQ(window.widget<QLineEdit>("Text4")->cursorPosition(), 0);  // a long status shows its beginning
  EXPECT_EQ(window.statusTip(), window.status());  // and all of it on hover
  form.openFiles(QStringList{QStringLiteral("a.kss")});  // a short one too: the window may shrink
  EXPECT_EQ(window.statusTip(), window.status());

  // A value it cannot take is told on the status line as well, and the default kept.
  test::writeFile(dir.file("conf.ini"), std::string_view("MAX_RECORDS=lots\r\n"));
  DecodingState other;
  Form1 told(other, {.settingsFile = QString::fromStdString(dir.file("conf.ini"))});
  EXPECT_EQ(test::WindowDriver(told).status(), QString::fromStdString(dir.file("conf.ini")) +
                                                    ": MAX_RECORDS=lots is not a whole number from 1 to 10000000; 10000 is kept");
  EXPECT_EQ(other.recordCapacity, kRecordCapacity);
}

// The chart marks the shown record, whether the scroll bar, a key or a click chose it, and moves
// its view along when the record leaves it; the caption line tells the frames in view.
TEST_F(Window, TheChartFollowsTheShownRecord) {
  form.show();  // laid out, so that the line has its place
  open({logFile("a.kss", 40, 1)});
  QApplication::processEvents();
  FieldChart& chart = window.chart();
  ASSERT_EQ(window.position(), 1);
  EXPECT_TRUE(chart.cursorShown());
  EXPECT_EQ(chart.cursorRow(), 1);
  EXPECT_TRUE(window.chartStatistics().startsWith("#1-40: min ")) << window.chartStatistics().toStdString();

  window.scrollTo(30);
  const double at30 = chart.cursorX();
  EXPECT_EQ(chart.cursorRow(), 30);
  EXPECT_GT(at30, chart.chart()->plotArea().center().x());

  chart.zoomBy(0.25, 5);  // 10 rows in view, around row 5: record 30 is out of it
  EXPECT_FALSE(chart.cursorShown());
  const RowRange zoomed = chart.shownRows();
  EXPECT_EQ(window.chartStatistics().left(window.chartStatistics().indexOf(':')),
            QStringLiteral("#%1-%2").arg(zoomed.first).arg(zoomed.last));

  window.pressOnChart(Qt::Key_Right);  // the view comes along to the record
  EXPECT_EQ(window.position(), 31);
  EXPECT_TRUE(chart.cursorShown());
  EXPECT_EQ(chart.shownRows().last, 31);
  const int screenful = chart.shownRows().last - chart.shownRows().first + 1;
  window.pressOnScrollBar(Qt::Key_PageUp);
  EXPECT_EQ(window.position(), 31 - screenful);
  EXPECT_EQ(chart.shownRows().first, 31 - screenful);
  window.pressOnScrollBar(Qt::Key_End);
  EXPECT_EQ(window.position(), 40);
  window.pressOnChart(Qt::Key_Home);
  EXPECT_EQ(window.position(), 1);
  EXPECT_EQ(chart.cursorRow(), 1);
  EXPECT_EQ(window.counter(), "#1 / 40");

  window.clickCaption(29);  // a refill keeps the mark
  EXPECT_EQ(chart.cursorRow(), 1);
  EXPECT_TRUE(window.chartStatistics().contains("ON ")) << window.chartStatistics().toStdString();
}

// A set bit shows ON and a clear one OFF.
TEST_F(Window, OnOffBoxShowsTheBit) {
  open({logFile("a.kss", 3, 1)});
  const struct {
    double bit;
    const char* shows;
  } cases[] = {{1, "ON"}, {0, "OFF"}};
  for (const auto& c : cases) {
    test::setReading(state.RecordTable, 1, 29, c.bit);
    window.scrollTo(3);  // away, so that record 1 is shown anew
    window.scrollTo(1);
    EXPECT_EQ(window.value(29), c.shows) << c.bit;
  }
}

}  // namespace
}  // namespace velmora4

namespace velmora4 {
namespace {

// A dialog that changes the chosen files after the user chose them, before they are read.
class ChangingDialog final : public OpenFileDialog {
 public:
  std::function<void()> afterChoice;
  QStringList paths;
  OpenDialogAnswer chooseFiles(QWidget*, const QStringList&, const QString&, bool) override {
    if (afterChoice) afterChoice();
    return {OpenDialogAnswer::Outcome::Chosen, selectionText(paths)};
  }
};

TEST(WindowFaults, FilesThatChangeOrVanishBeforeDecoding) {
  test::TempDir dir;
  const auto log = sample::generate({.seed = 1, .telemetryFrames = 10});
  test::writeFile(dir.file("a.kss"), log.bytes);
  test::writeFile(dir.file("b.kss"), log.bytes);
  DecodingState state;
  ChangingDialog dialog;
  test::FakeMessageBoxes boxes;
  Form1 form(state, {&dialog, &boxes, nullptr, QString::fromStdString(dir.file("conf.ini"))});
  test::WindowDriver window(form);
  dialog.paths = {QString::fromStdString(dir.file("a.kss")), QString::fromStdString(dir.file("b.kss"))};
  dialog.afterChoice = [&] {
    std::filesystem::resize_file(dir.file("a.kss"), log.bytes.size() / 2);
    std::filesystem::remove(dir.file("b.kss"));
  };
  window.open();
  EXPECT_GT(state.recordCount, 0);
  EXPECT_LT(state.recordCount, 10);
  EXPECT_EQ(window.status(), QString::fromStdString(dir.file("b.kss")) +
                             QString::fromUtf8(" \u2014 cannot read ") + QString::fromStdString(dir.file("b.kss")) +
                             ": No such file or directory, 1 frame cut off by the end of its file");
  EXPECT_TRUE(window.enabled("MenuFileOpen"));
}

TEST(WindowFaults, DamagedFramesAndFoldersAreSummarised) {
  test::TempDir dir;
  auto bytes = sample::generate({.seed = 1, .telemetryFrames = 3}).bytes;
  const test::Bytes damage{0xC0, 0x00, 0x01, 0xC0, 0x00, 0x02, 0xC0, 0x00, 0x03, 0xC0, 0x00, 0xDB, 0x41, 0xC0};
  bytes.insert(bytes.end(), damage.begin(), damage.end());
  test::writeFile(dir.file("damaged.kss"), bytes);
  std::filesystem::create_directory(dir.file("folder.kss"));
  DecodingState state;
  Form1 form(state, {.settingsFile = QString::fromStdString(dir.file("conf.ini"))});
  test::WindowDriver window(form);
  form.openFiles(QStringList{QString::fromStdString(dir.file("damaged.kss"))});
  EXPECT_EQ(state.recordCount, 3);
  EXPECT_EQ(window.status(), QString::fromStdString(dir.file("damaged.kss")) +
                             QString::fromUtf8(" \u2014 4 short frames, 1 broken escape ignored"));
  form.openFiles(QStringList{QString::fromStdString(dir.file("folder.kss"))});
  EXPECT_EQ(window.status(), QString::fromStdString(dir.file("folder.kss")) + QString::fromUtf8(" \u2014 cannot read ") +
                             QString::fromStdString(dir.file("folder.kss")) + ": Is a directory");
  EXPECT_EQ(window.counter(), "#0 / 0");
}

// However many frames a full table leaves out, all are counted and told in plain digits: more
// than the warnings a file keeps, and past where digits would be grouped.
TEST(WindowFaults, AFullTableCountsEveryFrameItLeavesOut) {
  test::TempDir dir;
  test::writeFile(dir.file("conf.ini"), std::string_view("MAX_RECORDS=1\r\n"));
  test::writeFile(dir.file("full.kss"),
                  sample::generate({.seed = 2, .telemetryFrames = 1001, .stampEvery = 100, .keepExpected = false}).bytes);
  DecodingState state;
  Form1 form(state, {.settingsFile = QString::fromStdString(dir.file("conf.ini"))});
  test::WindowDriver window(form);
  form.openFiles(std::vector<std::string>{dir.file("full.kss")});  // named by its bytes
  EXPECT_EQ(state.recordCount, 1);
  EXPECT_TRUE(window.status().endsWith("1000 frames beyond the 1 record left out")) << window.status().toStdString();
  EXPECT_EQ(window.counter(), "#1 / 1");
}

}  // namespace
}  // namespace velmora4

namespace velmora4 {
namespace {

void send(QWidget* to, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
  QMouseEvent event(type, QPointF(at), to->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
  QApplication::sendEvent(to, &event);
}

// A click picks its row once no double click can follow.
void waitPastDoubleClick() {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < QApplication::doubleClickInterval() + 100) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void zoomIn(FieldChart* chart, QWidget* viewport, QPoint at) {
  QWheelEvent wheel(QPointF(at), viewport->mapToGlobal(QPointF(at)), {}, QPoint(0, 240), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(viewport, &wheel);
  ASSERT_LT(chart->visibleRows().second - chart->visibleRows().first, 399);
}

TEST(ChartExploring, ZoomPanHoverClickAndReset) {
  test::TempDir dir;
  const auto log = sample::generate({.seed = 5, .telemetryFrames = 400, .stampEvery = 1});
  test::writeFile(dir.file("a.kss"), log.bytes);
  DecodingState state;
  Form1 form(state, {.settingsFile = QString::fromStdString(dir.file("conf.ini"))});
  test::WindowDriver window(form);
  form.show();
  form.openFiles(QStringList{QString::fromStdString(dir.file("a.kss"))});
  FieldChart* chart = &window.chart();
  chart->grab();
  QWidget* viewport = chart->viewport();
  EXPECT_EQ(chart->visibleRows(), std::make_pair(0.5, 400.5));

  // Two wheel steps in, around the pointer at the middle of the plot.
  const QPoint middle(viewport->width() / 2, viewport->height() / 2);
  const int rowAtMiddle = chart->rowAt(middle);
  ASSERT_GT(rowAtMiddle, 0);
  zoomIn(chart, viewport, middle);
  auto [from, to] = chart->visibleRows();
  EXPECT_NEAR(to - from, 400 * 0.64, 0.5);
  EXPECT_NEAR(chart->rowAt(middle), rowAtMiddle, 1);  // the row under the pointer stays there
  const QStringList labels = chart->axisLabels();
  EXPECT_GE(labels.size(), 4);
  EXPECT_LE(labels.size(), 8);
  for (const QString& label : labels) EXPECT_EQ(label.size(), 5) << label.toStdString();  // hh:mm, readable

  // Dragging to the right shows earlier rows.
  send(viewport, QEvent::MouseButtonPress, middle, Qt::LeftButton, Qt::LeftButton);
  send(viewport, QEvent::MouseMove, middle + QPoint(60, 0), Qt::NoButton, Qt::LeftButton);
  send(viewport, QEvent::MouseButtonRelease, middle + QPoint(60, 0), Qt::LeftButton, Qt::NoButton);
  EXPECT_LT(chart->visibleRows().first, from);
  EXPECT_EQ(window.position(), 1);  // a drag is no click

  // Hovering tells the row, its value as its box shows it, and its stamp; a click shows that record.
  const int row = chart->rowAt(middle);
  const TelemetryRecord& record = log.expected[static_cast<std::size_t>(row - 1)];
  EXPECT_EQ(chart->hoverText(row), QStringLiteral("#%1  %2 V  %3")
                                       .arg(row)
                                       .arg(q(*valueText(FieldCatalogue[0].kind, record.values[0], ".")))
                                       .arg(QString::fromLatin1(record.stamp).trimmed()));
  // The read-out stays over the data; the chart's own tooltip is for the rest of it.
  QHelpEvent overData(QEvent::ToolTip, middle, viewport->mapToGlobal(middle));
  QApplication::sendEvent(viewport, &overData);
  EXPECT_EQ(QToolTip::text(), chart->hoverText(row));
  QHelpEvent outside(QEvent::ToolTip, QPoint(1, 1), viewport->mapToGlobal(QPoint(1, 1)));
  QApplication::sendEvent(viewport, &outside);
  EXPECT_EQ(QToolTip::text(), "graphical value");

  send(viewport, QEvent::MouseButtonPress, middle, Qt::LeftButton, Qt::LeftButton);
  send(viewport, QEvent::MouseButtonRelease, middle, Qt::LeftButton, Qt::NoButton);
  waitPastDoubleClick();
  EXPECT_EQ(window.position(), row);
  EXPECT_EQ(window.counter(), QStringLiteral("#%1 / 400").arg(row));

  // A double click shows all rows again and picks no record.
  zoomIn(chart, viewport, middle);
  const QPoint elsewhere = middle + QPoint(90, 0);
  send(viewport, QEvent::MouseButtonPress, elsewhere, Qt::LeftButton, Qt::LeftButton);
  send(viewport, QEvent::MouseButtonRelease, elsewhere, Qt::LeftButton, Qt::NoButton);
  send(viewport, QEvent::MouseButtonDblClick, elsewhere, Qt::LeftButton, Qt::LeftButton);
  send(viewport, QEvent::MouseButtonRelease, elsewhere, Qt::LeftButton, Qt::NoButton);
  waitPastDoubleClick();
  EXPECT_EQ(chart->visibleRows(), std::make_pair(0.5, 400.5));
  EXPECT_EQ(window.position(), row);

  // A key pressed before the click is taken goes on from the clicked record.
  const int clicked = chart->rowAt(elsewhere);
  send(viewport, QEvent::MouseButtonPress, elsewhere, Qt::LeftButton, Qt::LeftButton);
  send(viewport, QEvent::MouseButtonRelease, elsewhere, Qt::LeftButton, Qt::NoButton);
  QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  QApplication::sendEvent(chart, &right);
  EXPECT_EQ(window.position(), clicked + 1);
  waitPastDoubleClick();
  EXPECT_EQ(window.position(), clicked + 1);
}

// Under a comma locale the y axis numbers use the comma, as the value boxes do.
TEST(ChartExploring, AxisNumbersFollowTheLocale) {
  test::TempDir dir;
  test::writeFile(dir.file("a.kss"), sample::generate({.seed = 5, .telemetryFrames = 20}).bytes);
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  DecodingState state;
  Form1 form(state, {.settingsFile = QString::fromStdString(dir.file("conf.ini"))});
  test::WindowDriver window(form);
  form.show();
  form.openFiles(QStringList{QString::fromStdString(dir.file("a.kss"))});
  window.chart().grab();
  QLocale::setDefault(before);
  QStringList numbers;
  for (QGraphicsItem* item : window.chart().scene()->items()) {
    if (auto* text = dynamic_cast<QGraphicsTextItem*>(item); text && text->toPlainText().contains(QRegularExpression("[0-9]"))) numbers.push_back(text->toPlainText());
  }
  ASSERT_FALSE(numbers.isEmpty());
  for (const QString& n : numbers) {
    EXPECT_TRUE(n.contains(',')) << n.toStdString();
    EXPECT_FALSE(n.contains('.')) << n.toStdString();
  }
}

}  // namespace
}  // namespace velmora4
