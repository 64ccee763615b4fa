// The main window as a user meets it: start-up, File > Open through a scripted dialog, the
// record view, field selection and the chart.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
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
#include <thread>

#include "decoder/value_text.h"
#include "tests/test_support.h"
#include "tests/ui_fakes.h"
#include "tools/sample_log.h"
#include "ui/chart/field_chart.h"
#include "ui/window/form1.h"
#include "ui/window/view_texts.h"

namespace velmora4 {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

class Window : public ::testing::Test {
 protected:
  Window() : form(state, {&dialog, &boxes}) {}

  QString logFile(const char* name, std::size_t frames, std::uint64_t seed, std::size_t stampEvery = 4) {
    const auto log = sample::generate({.seed = seed, .telemetryFrames = frames, .stampEvery = stampEvery});
    test::writeFile(dir.file(name), log.bytes);
    logs[name] = log;
    return q(dir.file(name));
  }
  void open(const QStringList& paths) {
    dialog.choose(paths);
    form.MenuFileOpen->trigger();
  }
  [[nodiscard]] QString box(int i) const { return form.Text1[static_cast<std::size_t>(i)]->text(); }
  [[nodiscard]] QColor boxColour(int i) const {
    return form.Text1[static_cast<std::size_t>(i)]->palette().color(QPalette::Base);
  }

  test::TempDir dir;
  DecodingState state;
  test::FakeOpenDialog dialog;
  test::FakeMessageBoxes boxes;
  Form1 form;
  std::map<std::string, sample::Log> logs;
};

TEST_F(Window, StartUpState) {
  EXPECT_EQ(form.windowTitle(), "Velmora-4 Telemetry Decoder (QZ9ZQ)");
  EXPECT_EQ(form.centralWidget()->size(), QSize(678, 647));
  EXPECT_EQ(form.minimumSize(), form.maximumSize());  // fixed size
  EXPECT_FALSE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
  for (int i = 0; i < kFieldCount; ++i) {
    const auto n = QString::number(i);
    auto* option = form.findChild<QRadioButton*>("Option1_" + n);
    ASSERT_NE(option, nullptr) << i;
    EXPECT_FALSE(option->isChecked());
    EXPECT_TRUE(form.findChild<QLineEdit*>("Text1_" + n)->text().isEmpty());
    EXPECT_TRUE(form.findChild<QLineEdit*>("Text1_" + n)->isReadOnly());
  }
  EXPECT_EQ(form.Option1[0]->text(), "Batt #1 Voltage  ");
  EXPECT_EQ(form.Label2[10]->text(), QString::fromUtf8("m/s\u00B2"));
  EXPECT_EQ(form.Label2[13]->text(), "");
  // Rows stand where the layout table puts them (twips / 15).
  EXPECT_EQ(form.Option1[35]->geometry(), QRect(456, 248, 121, 17));
  EXPECT_EQ(form.Option1[36]->pos(), QPoint(456, 232));
  EXPECT_EQ(form.Option1[40]->pos(), QPoint(8, 264));
  EXPECT_EQ(form.Text1[0]->geometry(), QRect(136, 8, 49, 19));
  EXPECT_EQ(form.Label2[9]->pos(), QPoint(640, 88));
  EXPECT_EQ(form.HScroll1->geometry(), QRect(584, 616, 89, 25));
  EXPECT_FALSE(form.HScroll1->isEnabled());
  EXPECT_EQ(form.HScroll1->value(), 1);
  EXPECT_TRUE(form.Check1->isChecked());
  EXPECT_FALSE(form.Command1->isHidden());
  EXPECT_TRUE(form.List3->isHidden());
  EXPECT_TRUE(form.Picture2->isHidden());
  EXPECT_TRUE(form.Label1->text().isEmpty());
  EXPECT_TRUE(form.Text2->text().isEmpty());
  EXPECT_TRUE(form.Text4->text().isEmpty());
  EXPECT_TRUE(form.Frame1->title().isEmpty());
  EXPECT_TRUE(form.ImagePath().endsWith('/'));
  const QStringList menus{"MnuFile", "MenuFileOpen", "MenuFileExit", "MnuSettings", "WriteCSVFile", "WriteCSVFileShown",
                          "WriteTLMFile", "MnuInfo"};
  for (const QString& name : menus) EXPECT_NE(form.findChild<QObject*>(name), nullptr) << name.toStdString();
  EXPECT_EQ(form.MnuInfo->text(), "Info");
  EXPECT_EQ(form.MnuSettings->title(), "TLM File");
}

TEST_F(Window, OneFileShowsItsRecordsAndScrolls) {
  const QString path = logFile("pass.kss", 12, 1);
  open({path});
  EXPECT_EQ(dialog.lastFilters.front(), "Log Files (*.kss)");
  EXPECT_EQ(state.recordCount, 12);
  EXPECT_EQ(form.Text4->text(), path);
  EXPECT_TRUE(form.HScroll1->isEnabled());
  EXPECT_EQ(form.HScroll1->maximum(), 12);
  EXPECT_EQ(form.Text2->text(), "#1 / 12");
  const TelemetryRecord& first = logs["pass.kss"].expected[0];
  EXPECT_EQ(form.Label1->text(), "QZ9ZQ-1 -> " + QString::fromLatin1(first.stamp));
  EXPECT_EQ(box(26), "n/a");
  EXPECT_TRUE(box(29) == "ON" || box(29) == "OFF");
  EXPECT_EQ(box(0), q(formatTwoDecimals(first.values[0], ".")));
  EXPECT_EQ(box(4), q(formatPlainNumber(first.values[4], ".")));

  form.HScroll1->setValue(5);
  EXPECT_EQ(form.Text2->text(), "#5 / 12");
  EXPECT_EQ(box(0), q(formatTwoDecimals(logs["pass.kss"].expected[4].values[0], ".")));
}

TEST_F(Window, BatchDecodesInSortedOrderAsOneRun) {
  const QString b = logFile("b.kss", 6, 2);
  const QString a = logFile("A.kss", 4, 1);
  QStringList shown;
  QObject::connect(form.Text4, &QLineEdit::textChanged, [&](const QString& t) { shown.push_back(t); });
  open({b, a});
  EXPECT_EQ(form.List3->count(), 2);
  EXPECT_EQ(form.List3->item(0)->text(), a);
  EXPECT_EQ(shown, (QStringList{a, b}));
  EXPECT_EQ(state.recordCount, 10);
  EXPECT_EQ(state.record(5).values, logs["b.kss"].expected[0].values);
  EXPECT_EQ(q(state.currentInputPath), b);
  EXPECT_EQ(form.Text2->text(), "#1 / 10");
}

TEST_F(Window, CancelDecodesThePreviousSelectionAgain) {
  dialog.cancel();
  form.MenuFileOpen->trigger();  // nothing chosen yet: nothing decoded
  EXPECT_EQ(state.recordCount, 0);
  EXPECT_TRUE(state.currentInputPath.empty());
  EXPECT_FALSE(form.HScroll1->isEnabled());

  open({logFile("a.kss", 3, 1), logFile("b.kss", 2, 2)});
  state.RecordTable.setValue(1, 0, -1);  // proof that the run is decoded anew
  dialog.cancel();
  form.MenuFileOpen->trigger();
  EXPECT_EQ(state.recordCount, 5);
  EXPECT_EQ(state.record(1).values[0], logs["a.kss"].expected[0].values[0]);
}

TEST_F(Window, TooManyFilesIsToldAndDecodesNothing) {
  open({logFile("a.kss", 3, 1)});
  const QString shown = box(0);
  dialog.tooMany();
  form.MenuFileOpen->trigger();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, QString::fromUtf8("Es wurden zu viele Dateien ausgew\u00E4hlt!"));
  EXPECT_EQ(boxes.shown[0].title, "Velmora-4 Telemetry Decoder (QZ9ZQ)");
  EXPECT_EQ(boxes.shown[0].icon, MessageIcon::None);
  EXPECT_EQ(state.recordCount, 3);  // the run shown stays, as the window shows it
  EXPECT_EQ(box(0), shown);
  EXPECT_EQ(form.List3->count(), 1);  // the selection is kept
}

TEST_F(Window, ShorterSecondRunMovesThePosition) {
  open({logFile("long.kss", 9, 1)});
  form.HScroll1->setValue(9);
  open({logFile("short.kss", 4, 2)});
  EXPECT_EQ(form.HScroll1->value(), 4);
  EXPECT_EQ(form.Text2->text(), "#4 / 4");
  EXPECT_EQ(box(0), q(formatTwoDecimals(logs["short.kss"].expected[3].values[0], ".")));
}

// Through the real chart, laid out on screen: each new run's axis labels are its own rows.
TEST_F(Window, ARunWithFewerRecordsReplacesTheChartOfTheLongerOne) {
  form.show();
  for (const auto& [name, frames] : std::vector<std::pair<const char*, std::size_t>>{
           {"p60.kss", 60}, {"p25.kss", 25}, {"p0.kss", 0}, {"p50.kss", 50}, {"p30.kss", 30}}) {
    open({logFile(name, frames, frames + 1, 1)});
    form.MSChart1->grab();  // lays the chart out as it is painted
    ASSERT_EQ(form.MSChart1->rowCount(), static_cast<int>(frames)) << name;
    EXPECT_EQ(form.Text2->text(), frames == 0 ? QString("#0 / 0") : counterText(form.HScroll1->value(), static_cast<int>(frames))) << name;
    QStringList expected;
    for (int r = 1; r <= static_cast<int>(frames); ++r) expected.push_back(form.MSChart1->rowLabel(r));
    for (const QString& label : form.MSChart1->axisLabels()) EXPECT_TRUE(expected.contains(label)) << name;
    form.HScroll1->setValue(form.HScroll1->maximum());
  }
  dialog.cancel();  // the same selection decoded again
  form.MenuFileOpen->trigger();
  form.MSChart1->grab();
  EXPECT_EQ(form.MSChart1->rowCount(), 30);
}

TEST_F(Window, EmptyRunShowsNoRecord) {
  open({logFile("a.kss", 5, 1)});
  test::writeFile(dir.file("empty.kss"), test::Bytes{0xC0, 0xC0, 0x01});
  open({q(dir.file("empty.kss"))});
  EXPECT_EQ(state.recordCount, 0);
  EXPECT_EQ(form.Text2->text(), "#0 / 0");
  EXPECT_TRUE(form.Label1->text().isEmpty());
  for (int i = 0; i < kFieldCount; ++i) EXPECT_TRUE(box(i).isEmpty()) << i;
  EXPECT_FALSE(form.HScroll1->isEnabled());
  EXPECT_EQ(form.MSChart1->rowCount(), 0);
  EXPECT_EQ(form.Text4->text(), q(dir.file("empty.kss")) + QString::fromUtf8(" \u2014 the log held no telemetry frame, 1 frame cut off by the end of its file"));
  test::writeFile(dir.file("stamps.kss"), test::kissFrame(test::bytes({9, '1', ' ', 'U', 'T', 'C'})));
  open({q(dir.file("empty.kss")), q(dir.file("stamps.kss"))});
  EXPECT_EQ(form.Text4->text(), q(dir.file("stamps.kss")) + QString::fromUtf8(" \u2014 the logs held no telemetry frame, 1 frame cut off by the end of its file"));
}

TEST_F(Window, FieldClickCaptionsHighlightsAndCharts) {
  open({logFile("a.kss", 6, 1, 2)});
  EXPECT_TRUE(form.Option1[0]->isChecked());
  EXPECT_EQ(form.Frame1->title(), "Batt #1 Voltage   (V)");

  form.Option1[17]->click();
  EXPECT_TRUE(form.Option1[17]->isChecked());
  EXPECT_FALSE(form.Option1[0]->isChecked());
  EXPECT_EQ(form.Frame1->title(), "Magn Field Str X  (mG)");
  EXPECT_EQ(boxColour(17), QColor(255, 255, 192));
  EXPECT_EQ(boxColour(0), QColor(255, 255, 255));
  ASSERT_EQ(form.MSChart1->rowCount(), 6);
  EXPECT_EQ(form.MSChart1->chartType(), FieldChart::kBarChart);
  EXPECT_EQ(form.MSChart1->penWidth(), 1.0f);
  const auto& records = logs["a.kss"].expected;
  for (int r = 1; r <= 6; ++r) {
    EXPECT_DOUBLE_EQ(form.MSChart1->value(r), std::stod(formatPlainNumber(records[static_cast<std::size_t>(r - 1)].values[17], ".")));
    // Stamps "dd.mm.yyyy hh:mm:ss.mmm UTC" label their rows hh:mm.
    EXPECT_EQ(form.MSChart1->rowLabel(r), QString::fromLatin1(records[static_cast<std::size_t>(r - 1)].stamp).mid(12, 5));
  }

  form.Check1->setChecked(false);  // the style counts from the next fill
  EXPECT_EQ(form.MSChart1->chartType(), FieldChart::kBarChart);
  form.Option1[13]->click();
  EXPECT_EQ(form.Frame1->title(), "Quaternion 1     ");
  EXPECT_EQ(form.MSChart1->chartType(), FieldChart::kLineChart);
  EXPECT_EQ(form.MSChart1->penWidth(), 100.0f);
  EXPECT_TRUE(form.MSChart1->lineSeries()->isVisible());
  EXPECT_EQ(form.MSChart1->lineSeries()->count(), 6);
}

TEST_F(Window, CommandsWaitWhileARunIsDecoded) {
  const QString path = logFile("a.kss", 5, 1);
  bool checked = false;
  // Runs at the first yield of the run, while the window decodes.
  QTimer::singleShot(0, &form, [&] {
    checked = true;
    EXPECT_TRUE(form.isDecoding());
    EXPECT_FALSE(form.MenuFileOpen->isEnabled());
    EXPECT_FALSE(form.WriteCSVFile->isEnabled());
    EXPECT_FALSE(form.WriteCSVFileShown->isEnabled());
    EXPECT_FALSE(form.MSChart1->saveChartAsAction()->isEnabled());
    EXPECT_FALSE(form.WriteTLMFile->isEnabled());
    EXPECT_FALSE(form.Command1->isEnabled());
    form.MenuFileOpen_Click();  // refused: no second dialog, no second run
  });
  open({path});
  EXPECT_TRUE(checked);
  EXPECT_EQ(dialog.calls, 1);
  EXPECT_EQ(state.recordCount, 5);
  EXPECT_TRUE(form.MenuFileOpen->isEnabled());
  EXPECT_TRUE(form.Command1->isEnabled());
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
  EXPECT_EQ(form.HScroll1->maximum(), kRecordCapacity);
  EXPECT_EQ(form.MSChart1->rowCount(), kRecordCapacity);
  EXPECT_TRUE(form.Text4->text().endsWith("3 frames beyond the 10000 records left out")) << form.Text4->text().toStdString();

  // The longest counter is not clipped: the box takes room from the status line to its left.
  form.HScroll1->setValue(9999);
  EXPECT_EQ(form.Text2->text(), "#9999 / 10000");
  EXPECT_GE(form.Text2->width(), form.Text2->fontMetrics().horizontalAdvance("#9999 / 10000") + 4);
  EXPECT_EQ(form.Text2->geometry().right(), 576);  // its right edge stays where the layout puts it
  EXPECT_LT(form.Text4->geometry().right(), form.Text2->x());
}

// MAX_RECORDS in the settings file raises (or lowers) what a run keeps; the rest is counted.
TEST(WindowCapacity, MaxRecordsSetsHowManyRecordsARunKeeps) {
  test::TempDir dir;
  test::writeFile(dir.file("conf.ini"), std::string_view("MAX_RECORDS=25\r\n"));
  const auto log = sample::generate({.seed = 5, .telemetryFrames = 40});
  test::writeFile(dir.file("long.kss"), log.bytes);
  DecodingState state;
  Form1 form(state, {.settingsFile = QString::fromStdString(dir.file("conf.ini"))});
  form.openFiles(QStringList{QString::fromStdString(dir.file("long.kss"))});
  EXPECT_EQ(state.recordCount, 25);
  EXPECT_EQ(form.HScroll1->maximum(), 25);
  EXPECT_EQ(form.MSChart1->rowCount(), 25);
  EXPECT_EQ(form.MSChart1->value(25), log.expected[24].values[0]);
  EXPECT_TRUE(form.Text4->text().endsWith("15 frames beyond the 25 records left out")) << form.Text4->text().toStdString();
  EXPECT_EQ(form.Text4->cursorPosition(), 0);  // a long status shows its beginning

  // A value it cannot take is told on the status line as well, and the default kept.
  test::writeFile(dir.file("conf.ini"), std::string_view("MAX_RECORDS=lots\r\n"));
  DecodingState other;
  Form1 told(other, {.settingsFile = QString::fromStdString(dir.file("conf.ini"))});
  EXPECT_EQ(told.Text4->text(), QString::fromStdString(dir.file("conf.ini")) +
                                    ": MAX_RECORDS=lots is not a whole number from 1 to 10000000; 10000 is kept");
  EXPECT_EQ(other.recordCapacity, kRecordCapacity);
}

// The chart marks the shown record, whether the scroll bar, a key or a click chose it, and moves
// its view along when the record leaves it; the caption line tells the frames in view.
TEST_F(Window, TheChartFollowsTheShownRecord) {
  form.show();  // laid out, so that the line has its place
  open({logFile("a.kss", 40, 1)});
  QApplication::processEvents();
  FieldChart& chart = *form.MSChart1;
  const auto* statistics = form.findChild<QLabel*>(QStringLiteral("ChartStatistics"));
  ASSERT_EQ(form.HScroll1->value(), 1);
  EXPECT_TRUE(chart.cursorShown());
  EXPECT_EQ(chart.cursorRow(), 1);
  EXPECT_TRUE(statistics->text().startsWith("#1-40: min ")) << statistics->text().toStdString();

  form.HScroll1->setValue(30);
  const double at30 = chart.cursorX();
  EXPECT_EQ(chart.cursorRow(), 30);
  EXPECT_GT(at30, chart.chart()->plotArea().center().x());

  chart.zoomBy(0.25, 5);  // 10 rows in view, around row 5: record 30 is out of it
  EXPECT_FALSE(chart.cursorShown());
  const RowRange zoomed = chart.shownRows();
  EXPECT_EQ(statistics->text().left(statistics->text().indexOf(':')),
            QStringLiteral("#%1-%2").arg(zoomed.first).arg(zoomed.last));

  const auto press = [](QWidget* on, int key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(on, &event);
  };
  press(&chart, Qt::Key_Right);  // the view comes along to the record
  EXPECT_EQ(form.HScroll1->value(), 31);
  EXPECT_TRUE(chart.cursorShown());
  EXPECT_EQ(chart.shownRows().last, 31);
  const int screenful = chart.shownRows().last - chart.shownRows().first + 1;
  press(form.HScroll1, Qt::Key_PageUp);
  EXPECT_EQ(form.HScroll1->value(), 31 - screenful);
  EXPECT_EQ(chart.shownRows().first, 31 - screenful);
  press(form.HScroll1, Qt::Key_End);
  EXPECT_EQ(form.HScroll1->value(), 40);
  press(&chart, Qt::Key_Home);
  EXPECT_EQ(form.HScroll1->value(), 1);
  EXPECT_EQ(chart.cursorRow(), 1);
  EXPECT_EQ(form.Text2->text(), "#1 / 40");

  form.Option1[29]->click();  // a refill keeps the mark
  EXPECT_EQ(chart.cursorRow(), 1);
  EXPECT_TRUE(statistics->text().contains("ON ")) << statistics->text().toStdString();
}

TEST_F(Window, OnOffValueThatIsNeitherKeepsTheBox) {
  open({logFile("a.kss", 2, 1)});
  const QString before = box(29);
  state.RecordTable.setValue(2, 29, 0.5);
  form.HScroll1->setValue(2);
  EXPECT_EQ(box(29), before);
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
  OpenDialogAnswer chooseFiles(QWidget*, const QStringList&) override {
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
  Form1 form(state, {&dialog, &boxes});
  dialog.paths = {QString::fromStdString(dir.file("a.kss")), QString::fromStdString(dir.file("b.kss"))};
  dialog.afterChoice = [&] {
    std::filesystem::resize_file(dir.file("a.kss"), log.bytes.size() / 2);
    std::filesystem::remove(dir.file("b.kss"));
  };
  form.MenuFileOpen->trigger();
  EXPECT_GT(state.recordCount, 0);
  EXPECT_LT(state.recordCount, 10);
  EXPECT_EQ(form.Text4->text(), QString::fromStdString(dir.file("b.kss")) +
                                    QString::fromUtf8(" \u2014 cannot read ") + QString::fromStdString(dir.file("b.kss")) +
                                    ": No such file or directory, 1 frame cut off by the end of its file");
  EXPECT_TRUE(form.MenuFileOpen->isEnabled());
}

TEST(WindowFaults, DamagedFramesAndFoldersAreSummarised) {
  test::TempDir dir;
  auto bytes = sample::generate({.seed = 1, .telemetryFrames = 3}).bytes;
  const test::Bytes damage{0xC0, 0x00, 0x01, 0xC0, 0x00, 0x02, 0xC0, 0x00, 0x03, 0xC0, 0x00, 0xDB, 0x41, 0xC0};
  bytes.insert(bytes.end(), damage.begin(), damage.end());
  test::writeFile(dir.file("damaged.kss"), bytes);
  std::filesystem::create_directory(dir.file("folder.kss"));
  DecodingState state;
  Form1 form(state);
  form.openFiles(QStringList{QString::fromStdString(dir.file("damaged.kss"))});
  EXPECT_EQ(state.recordCount, 3);
  EXPECT_EQ(form.Text4->text(), QString::fromStdString(dir.file("damaged.kss")) +
                                    QString::fromUtf8(" \u2014 4 short frames, 1 broken escape ignored"));
  form.openFiles(QStringList{QString::fromStdString(dir.file("folder.kss"))});
  EXPECT_EQ(form.Text4->text(), QString::fromStdString(dir.file("folder.kss")) + QString::fromUtf8(" \u2014 cannot read ") +
                                    QString::fromStdString(dir.file("folder.kss")) + ": Is a directory");
  EXPECT_EQ(form.Text2->text(), "#0 / 0");
}

TEST(WindowFaults, AMillionFramesFillTheTableAndSaySo) {
  test::TempDir dir;
  const auto log = sample::generate({.seed = 2, .telemetryFrames = 1'000'000, .stampEvery = 100, .keepExpected = false});
  test::writeFile(dir.file("million.kss"), log.bytes);
  DecodingState state;
  Form1 form(state);
  const std::string raw = dir.file("million.kss");
  form.openFiles(std::vector<std::string>{raw});
  EXPECT_EQ(state.recordCount, kRecordCapacity);
  EXPECT_TRUE(form.Text4->text().endsWith("990000 frames beyond the 10000 records left out"));
  EXPECT_EQ(form.Text2->text(), "#1 / 10000");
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
  Form1 form(state);
  form.show();
  form.openFiles(QStringList{QString::fromStdString(dir.file("a.kss"))});
  form.MSChart1->grab();
  FieldChart* chart = form.MSChart1;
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
  EXPECT_EQ(form.HScroll1->value(), 1);  // a drag is no click

  // Hovering tells the row, its stamp and its value; a click shows that record.
  const int row = chart->rowAt(middle);
  const TelemetryRecord& record = log.expected[static_cast<std::size_t>(row - 1)];
  EXPECT_EQ(chart->hoverText(row), QStringLiteral("#%1  %2  %3")
                                       .arg(row)
                                       .arg(QString::fromLatin1(record.stamp).trimmed())
                                       .arg(QLocale().toString(std::stod(formatPlainNumber(record.values[0], ".")), 'g', 10)));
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
  EXPECT_EQ(form.HScroll1->value(), row);
  EXPECT_EQ(form.Text2->text(), QStringLiteral("#%1 / 400").arg(row));

  // A double click shows all rows again and picks no record.
  zoomIn(chart, viewport, middle);
  const QPoint elsewhere = middle + QPoint(90, 0);
  send(viewport, QEvent::MouseButtonPress, elsewhere, Qt::LeftButton, Qt::LeftButton);
  send(viewport, QEvent::MouseButtonRelease, elsewhere, Qt::LeftButton, Qt::NoButton);
  send(viewport, QEvent::MouseButtonDblClick, elsewhere, Qt::LeftButton, Qt::LeftButton);
  send(viewport, QEvent::MouseButtonRelease, elsewhere, Qt::LeftButton, Qt::NoButton);
  waitPastDoubleClick();
  EXPECT_EQ(chart->visibleRows(), std::make_pair(0.5, 400.5));
  EXPECT_EQ(form.HScroll1->value(), row);

  // A key pressed before the click is taken goes on from the clicked record.
  const int clicked = chart->rowAt(elsewhere);
  send(viewport, QEvent::MouseButtonPress, elsewhere, Qt::LeftButton, Qt::LeftButton);
  send(viewport, QEvent::MouseButtonRelease, elsewhere, Qt::LeftButton, Qt::NoButton);
  QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  QApplication::sendEvent(chart, &right);
  EXPECT_EQ(form.HScroll1->value(), clicked + 1);
  waitPastDoubleClick();
  EXPECT_EQ(form.HScroll1->value(), clicked + 1);
}

// Under a comma locale the y axis numbers use the comma, as the value boxes do.
TEST(ChartExploring, AxisNumbersFollowTheLocale) {
  test::TempDir dir;
  test::writeFile(dir.file("a.kss"), sample::generate({.seed = 5, .telemetryFrames = 20}).bytes);
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  DecodingState state;
  Form1 form(state);
  form.show();
  form.openFiles(QStringList{QString::fromStdString(dir.file("a.kss"))});
  form.MSChart1->grab();
  QLocale::setDefault(before);
  QStringList numbers;
  for (QGraphicsItem* item : form.MSChart1->scene()->items()) {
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
