// SPDX-License-Identifier: GPL-3.0-or-later
// The window's commands: the exports, the settings file at start-up, the screenshot and the
// Info window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QTimer>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "decoder/value_text.h"
#include "report/csv_writer.h"
#include "tests/test_support.h"
#include "tests/ui_fakes.h"
#include "tests/window_driver.h"
#include "tools/sample_log.h"
#include "ui/chart/field_chart.h"
#include "ui/window/form1.h"

namespace velmora4 {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

class FakeStarter final : public ProgramStarter {
 public:
  bool startDetached(const QString& program, const QStringList& arguments) override {
    this->program = program;
    this->arguments = arguments;
    return canStart;
  }
  bool canStart = true;
  QString program;
  QStringList arguments;
};

// Runs `act` in a child process that has given up root's rights, so that rights on files count
// (the suite may run as root, who writes anywhere); returns what `act` returned, or why the child
// gave nothing back.
std::string withoutRootRights(const std::function<std::string()>& act) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid < 0) return "no child";
  if (pid == 0) {
    ::close(pipeEnds[0]);
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(126);
    const std::string result = act();
    const bool sent = ::write(pipeEnds[1], result.data(), result.size()) == static_cast<ssize_t>(result.size());
    ::_exit(sent ? 0 : 1);
  }
  ::close(pipeEnds[1]);
  std::string result;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) result.append(buffer, static_cast<std::size_t>(n));
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child ended with status " + std::to_string(status);
  return result;
}

// A window whose settings file the test writes first.
class Commands : public ::testing::Test {
 protected:
  std::unique_ptr<Form1> makeWindow(std::string_view settings = {}) {
    if (!settings.empty()) test::writeFile(dir.file("conf.ini"), settings);
    return std::make_unique<Form1>(state, Form1Seams{&dialog, &boxes, &starter, q(dir.file("conf.ini"))});
  }
  QString logFile(const char* name, std::size_t frames, std::uint64_t seed) {
    const auto log = sample::generate({.seed = seed, .telemetryFrames = frames});
    test::writeFile(dir.file(name), log.bytes);
    logs[name] = log;
    return q(dir.file(name));
  }

  test::TempDir dir;
  DecodingState state;
  test::FakeOpenDialog dialog;
  test::FakeMessageBoxes boxes;
  FakeStarter starter;
  std::map<std::string, sample::Log> logs;
};

TEST_F(Commands, ExportsBeforeAnyInputWriteNothing) {
  auto form = makeWindow();
  test::WindowDriver window(*form);
  window.exportCsv();
  EXPECT_EQ(window.status(), "no input file");
  window.writeReport();
  EXPECT_EQ(window.status(), "no input file");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 0);
}

TEST_F(Commands, CsvOfTheRunWithCaptionsFromTheWindowInTheUsersLocale) {
  auto form = makeWindow();
  test::WindowDriver window(*form);
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  form->openFiles({logFile("a.kss", 7, 1), logFile("b.kss", 5, 2)});
  EXPECT_EQ(window.value(0), q(formatTwoDecimals(logs["a.kss"].expected[0].values[0], ",")));
  EXPECT_EQ(window.chart().value(1), logs["a.kss"].expected[0].values[0]);  // "7,92" read back as 7.92
  window.widget<QRadioButton>("Option1_35")->setText("Crosslink");  // the header is what the window holds
  window.exportCsv();
  QLocale::setDefault(before);
  EXPECT_EQ(window.status(), q(dir.file("b.csv")) + " has been written");

  FieldTexts captions = catalogueCaptions();
  captions[35] = "Crosslink";
  std::vector<TelemetryRecord> records = logs["a.kss"].expected;
  records.insert(records.end(), logs["b.kss"].expected.begin(), logs["b.kss"].expected.end());
  std::ostringstream want;
  writeCsv(want, captions, records, ",");
  EXPECT_EQ(test::readFile(dir.file("b.csv")), want.str());

  // A shorter second run writes only its own records, though the table still holds more.
  form->openFiles({logFile("c.kss", 3, 3)});
  window.exportCsv();
  std::ostringstream shorter;
  writeCsv(shorter, catalogueCaptions(), logs["c.kss"].expected, ".");
  EXPECT_EQ(test::readFile(dir.file("c.csv")), shorter.str());
}

// The window and the exports always show the same run: an Open that is refused, or a Connect
// whose log cannot be written, leaves the run shown before as it was.
TEST_F(Commands, ARefusedOpenOrAFailedConnectKeepsTheRunShown) {
  test::FixedTncDialog tnc;
  tnc.answer = {QStringLiteral("127.0.0.1"), 1, q(dir.file("no such folder/live.kss"))};
  auto form = std::make_unique<Form1>(state, Form1Seams{&dialog, &boxes, &starter, q(dir.file("conf.ini")), &tnc});
  test::WindowDriver window(*form);
  form->openFiles({logFile("pass1.kss", 40, 1)});
  window.scrollTo(7);
  window.exportCsv();
  const std::string csv = test::readFile(dir.file("pass1.csv"));
  const auto shown = [&] {
    QStringList texts{window.counter(), window.header(), window.chartTitle()};
    for (int i = 0; i < kFieldCount; ++i) texts.push_back(window.value(i));
    return texts;
  };
  const QStringList before = shown();

  const std::vector<std::pair<const char*, std::function<void()>>> refusals{
      {"too many files", [&] { dialog.tooMany(); window.open(); }},
      {"connect to an unwritable log", [&] { window.connect(); }},
  };
  for (const auto& [name, refuse] : refusals) {
    std::filesystem::remove(dir.file("pass1.csv"));
    refuse();
    EXPECT_EQ(state.recordCount, 40) << name;
    EXPECT_EQ(shown(), before) << name;
    EXPECT_EQ(window.chart().rowCount(), 40) << name;
    EXPECT_EQ(q(state.currentInputPath), q(dir.file("pass1.kss"))) << name;
    window.exportCsv();
    EXPECT_TRUE(test::readFile(dir.file("pass1.csv")) == csv) << name;
    EXPECT_TRUE(window.enabled("MenuFileOpen")) << name;
  }
  EXPECT_EQ(window.commandText("MenuFileConnect"), QString::fromUtf8("Connect to TNC\u2026"));
}

TEST_F(Commands, EmptyRunWritesTheHeaderAlone) {
  auto form = makeWindow();
  test::WindowDriver window(*form);
  test::writeFile(dir.file("none.kss"), std::string_view("no frames"));
  form->openFiles({q(dir.file("none.kss"))});
  window.exportCsv();
  std::ostringstream header;
  writeCsvHeader(header, catalogueCaptions());
  EXPECT_EQ(test::readFile(dir.file("none.csv")), header.str());
}

// Record 2 of pass1.kss as its frame decodes: volts, a status of 0, milliamperes, negative
// values, temperatures the window shows as not available, ON and OFF; two fields a line, up to
// the 42nd.
TEST_F(Commands, ReportOfTheShownRecord) {
  auto form = makeWindow();
  test::WindowDriver window(*form);
  std::filesystem::copy_file(VELMORA4_SOURCE_DIR "/examples/pass1.kss", dir.file("pass1.2016.kss"));
  form->openFiles({q(dir.file("pass1.2016.kss"))});
  window.scrollTo(2);
  window.writeReport();
  EXPECT_EQ(window.status(), q(dir.file("pass1.tlm")) + " has been written");
  const char* const lines[] = {
      "Velmora-4 Telemetry Decoder (QZ9ZQ)",
      "========================================================",
      "",
      "Batt #1 Voltage                 7.98      V          |  Batt #2 Voltage                 8.04      V       ",
      "Batt #1 Status                  0                    |  Batt #2 Status                  1                 ",
      "SolarPanel 1 Curr               174       mA         |  SolarPanel 2 Curr               421       mA      ",
      "SolarPanel 3 Curr               248       mA         |  SolarPanel 4 Curr               4         mA      ",
      "SolarPanel 5 Curr               3         mA         |  SolarPanel 6 Curr               1         mA      ",
      "Acceleration X                  0.02      m/s\u00B2       |  Acceleration Y                  0.04      m/s\u00B2    ",
      "Acceleration Z                  0.03      m/s\u00B2       |  Quaternion 1                    1.00              ",
      "Quaternion 2                    -0.01                |  Quaternion 3                    0.03              ",
      "Quaternion 4                    0.02                 |  Magn Field Str X                256.13    mG      ",
      "Magn Field Str Y                335.48    mG         |  Magn Field Str Z                113.89    mG      ",
      "Ang Velocity X                  -0.04     rad/s      |  Ang Velocity Y                  -0.04     rad/s   ",
      "Ang Velocity Z                  0.04      rad/s      |  TorqCoil Curr X                 -20.92    mA      ",
      "TorqCoil Curr Y                 12.85     mA         |  TorqCoil Curr Z                 3.17      mA      ",
      "TorqCoil Temp X                 n/a       C          |  TorqCoil Temp Y                 n/a       C       ",
      "TorqCoil Temp Z                 n/a       C          |  ReacWheel Stat X                ON                ",
      "ReacWheel Stat Y                ON                   |  ReacWheel Stat Z                ON                ",
      "TorqCoil Stat X                 ON                   |  TorqCoil Stat Y                 ON                ",
      "TorqCoil Stat Z                 ON                   |  X Link                          ON                ",
      "HDR 436.25MHz                   ON                   |  LDR 1k2 125.43MHz               OFF               ",
      "LDR 9k6 436.25MHz               ON                   |  Camera Status                   ON                ",
      "SunSensor IF Stat               ON                   |  VN-100 Status                   ON                ",
  };
  std::string want;
  for (const char* line : lines) want.append(line).append("\r\n");
  EXPECT_EQ(test::readFile(dir.file("pass1.tlm")), want);
}

TEST_F(Commands, FailedWriteIsToldAndKeepsTheEarlierFile) {
  auto form = makeWindow();
  test::WindowDriver window(*form);
  form->openFiles({logFile("a.kss", 2, 1)});
  std::filesystem::create_directory(dir.file("a.tlm"));  // the report's name is taken by a folder
  window.writeReport();
  EXPECT_EQ(window.status(), "cannot write " + q(dir.file("a.tlm")) + ": Is a directory");

  // A folder that takes no new file, and an earlier CSV in it.
  test::writeFile(dir.file("a.csv"), std::string_view("earlier"));
  std::filesystem::remove(dir.file("a.kss"));
  using std::filesystem::perms;
  std::filesystem::permissions(dir.path(), perms::owner_read | perms::owner_exec | perms::group_read |
                                               perms::group_exec | perms::others_read | perms::others_exec);
  const QString told = QString::fromStdString(withoutRootRights([&] {
    window.exportCsv();
    return window.status().toStdString();
  }));
  std::filesystem::permissions(dir.path(), perms::owner_all);
  EXPECT_TRUE(told.startsWith("cannot write " + q(dir.file("a.csv")) + ": ")) << told.toStdString();
  EXPECT_EQ(test::readFile(dir.file("a.csv")), "earlier");
}

// An export never replaces a log of the run, whatever the log is called.
TEST_F(Commands, AnExportNeverReplacesAnInput) {
  auto form = makeWindow();
  test::WindowDriver window(*form);
  const QString first = logFile("a.csv", 2, 1);
  const QString last = logFile("a.kss", 2, 2);
  form->openFiles({first, last});  // the CSV is named after a.kss, the last: a.csv
  window.exportCsv();
  EXPECT_EQ(window.status(), "would overwrite the input " + first);
  form->openFiles({logFile("b.tlm", 2, 3)});
  window.writeReport();
  EXPECT_EQ(window.status(), "would overwrite the input " + q(dir.file("b.tlm")));
  const auto log = sample::generate({.seed = 1, .telemetryFrames = 2}).bytes;
  EXPECT_TRUE(test::readFile(dir.file("a.csv")) == std::string(log.begin(), log.end()));
}

TEST_F(Commands, SettingsFileAtStartUp) {
  auto hidden = makeWindow("# shots\r\nIMAGE_PATH = " + dir.file("Shots") + "\r\nscreenshot=no\r\n");
  EXPECT_EQ(hidden->ImagePath(), q(dir.file("Shots")) + "/");
  EXPECT_FALSE(test::WindowDriver(*hidden).screenshotButtonShown());
  auto shown = makeWindow("SCREENSHOT=yes\n");
  EXPECT_TRUE(test::WindowDriver(*shown).screenshotButtonShown());
  EXPECT_EQ(shown->ImagePath(), QCoreApplication::applicationDirPath() + "/");
}

TEST(ScreenshotNames, PathRules) {
  const struct {
    const char* image;
    const char* input;
    const char* bitmap;
  } cases[] = {
      {"/shots/", "/logs/pass0204.kss", "/shots/velmora4_pass0204.bmp"},
      {"/data/kss/", "/logs/pass.kss", "/data/kss/velmora4_pass.bmp"},  // folders keep their names
      {"/shots/", "/logs/PASS.KSS", "/shots/velmora4_PASS.KSS.bmp"},
      {"/shots/", "", "/shots/velmora4_.bmp"},
      {"/my shots/", "/logs/a b.kss", "/my shots/velmora4_a b.bmp"},
  };
  for (const auto& c : cases) EXPECT_EQ(screenshotPath(c.image, c.input), c.bitmap) << c.input;
  EXPECT_EQ(convertedPath("/shots/velmora4_bmp.bmp"), "/shots/velmora4_bmp.png");
}

TEST_F(Commands, ScreenshotSavesTheClientAreaAndStartsTheConverter) {
  std::filesystem::create_directory(dir.file("my shots"));
  auto form = makeWindow("IMAGE_PATH=" + dir.file("my shots") + "\n");
  test::WindowDriver window(*form);
  form->openFiles({logFile("pass 1.kss", 3, 1)});
  window.screenshot();
  const QString bitmap = q(dir.file("my shots/velmora4_pass 1.bmp"));
  const QImage saved(bitmap, "BMP");
  EXPECT_EQ(saved.size(), QSize(678, 647));
  EXPECT_EQ(starter.program, "nconvert");
  EXPECT_EQ(starter.arguments, (QStringList{"-out", "png", "-transpcolor", "240", "240", "240", "-colors", "256",
                                            "-quiet", "-D", bitmap}));
  EXPECT_EQ(window.status(), q(dir.file("my shots/velmora4_pass 1.png")) + " converted and saved");
  EXPECT_TRUE(window.barsSwitchShown());
  EXPECT_TRUE(window.screenshotButtonShown());
  EXPECT_TRUE(boxes.shown.empty());

}

// Without the converter a message box tells so at the first click of the session, the status
// line at every click, naming the converter as the PATH has it; Qt's own writer makes the PNG,
// so the picture is never lost; a PNG that cannot be written is told instead.
TEST_F(Commands, ScreenshotWithoutTheConverterIsWrittenAsPngAllTheSame) {
  auto form = makeWindow("IMAGE_PATH=" + dir.file("") + "\n");
  test::WindowDriver window(*form);
  form->openFiles({logFile("pass1.kss", 3, 1)});
  starter.canStart = false;
  window.screenshot();
  const QString bitmap = q(dir.file("velmora4_pass1.bmp"));
  const QString png = q(dir.file("velmora4_pass1.png"));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].title, "Error");
  EXPECT_EQ(boxes.shown[0].text, "nconvert not found");
  EXPECT_EQ(boxes.shown[0].icon, MessageIcon::Information);
  EXPECT_EQ(window.status(), bitmap + " saved; nconvert not found, " + png + " written with the built-in writer");
  QImageReader reader(png);
  EXPECT_EQ(reader.format(), "png");
  const QImage converted = reader.read();
  EXPECT_EQ(converted.convertToFormat(QImage::Format_RGB888), QImage(bitmap, "BMP").convertToFormat(QImage::Format_RGB888));

  std::filesystem::remove(png.toStdString());
  std::filesystem::create_directory(png.toStdString());  // the PNG's name is taken by a folder
  window.screenshot();
  EXPECT_EQ(boxes.shown.size(), 1u);  // told once
  EXPECT_EQ(window.status(), bitmap + " saved; nconvert not found, cannot write " + png + ": Is a directory");
}

// A picture never replaces a log of the run either, whatever the log is called.
TEST_F(Commands, ScreenshotNeverReplacesAnInput) {
  auto form = makeWindow("IMAGE_PATH=" + dir.file("") + "\n");
  test::WindowDriver window(*form);
  const QString log = logFile("velmora4_x.png", 3, 1);
  std::filesystem::create_hard_link(log.toStdString(), dir.file("velmora4_x.bmp"));
  form->openFiles({log, logFile("x.kss", 2, 2)});  // the pictures are named after x.kss, the last
  window.screenshot();  // the bitmap's name is another name of a log
  EXPECT_EQ(window.status(), "would overwrite the input " + log);
  EXPECT_TRUE(starter.program.isEmpty());

  std::filesystem::remove(dir.file("velmora4_x.bmp"));
  starter.canStart = false;
  window.screenshot();  // the PNG beside it is the log itself
  EXPECT_TRUE(window.status().endsWith("nconvert not found, would overwrite the input " + log));
  const auto bytes = sample::generate({.seed = 1, .telemetryFrames = 3}).bytes;
  EXPECT_TRUE(test::readFile(log.toStdString()) == std::string(bytes.begin(), bytes.end()));
}

// The picture shows what the user saw: hiding the focused "S" button while it is taken must
// not pass the focus to the status line, which would show its text selected.
TEST_F(Commands, ScreenshotLeavesTheStatusLineUnselected) {
  auto form = makeWindow("IMAGE_PATH=" + dir.file("") + "\n");
  test::WindowDriver window(*form);
  form->show();
  QApplication::setActiveWindow(form.get());
  form->openFiles({logFile("pass1.kss", 3, 1)});
  QWidget* button = window.widget<QWidget>("Command1");
  const QLineEdit* status = window.widget<QLineEdit>("Text4");
  button->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(button->hasFocus());
  bool selectedWhileTaken = true;
  // Runs in the repaint before the picture is taken, with the two controls hidden.
  QTimer::singleShot(0, form.get(), [&] { selectedWhileTaken = status->hasSelectedText(); });
  window.screenshot();
  EXPECT_FALSE(selectedWhileTaken);
  EXPECT_FALSE(status->hasSelectedText());
  EXPECT_TRUE(button->hasFocus());
}

TEST_F(Commands, ScreenshotThatCannotBeSavedStartsNothing) {
  auto form = makeWindow("IMAGE_PATH=" + dir.file("missing") + "\n");
  test::WindowDriver window(*form);
  window.screenshot();
  EXPECT_EQ(window.status(), "cannot save " + q(dir.file("missing/velmora4_.bmp")) + ": No such file or directory");
  EXPECT_TRUE(starter.program.isEmpty());
  EXPECT_TRUE(window.barsSwitchShown());
  EXPECT_TRUE(window.screenshotButtonShown());
}

TEST_F(Commands, OneInfoWindowWithTheVersionLine) {
  auto form = makeWindow();
  test::WindowDriver window(*form);
  window.info();
  Info* info = form->infoWindow();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->Label2->text(), "Version 0.2.2    (04 February 2016)");
  EXPECT_EQ(info->windowTitle(), "Info");
  EXPECT_EQ(info->size(), QSize(587, 333));
  EXPECT_EQ(info->Image2->pixmap().size(), QSize(300, 237));
  EXPECT_TRUE(info->Image2->pixmap().toImage().isGrayscale());
  // The licence of the sources, without a warranty, and where the source is; every word in view.
  const QString notices = info->Label3->text() + ' ' + info->Label11->text();
  for (const char* says : {"GPL-3.0-or-later", "GNU General Public License, version 3 or", "WITHOUT ANY WARRANTY",
                           "source code is available from QZ9ZQ"}) {
    EXPECT_TRUE(notices.contains(QString::fromUtf8(says))) << says;
  }
  for (const char* other : {"unchanged", "noninfringement", "as is"}) EXPECT_FALSE(notices.contains(other)) << other;
  for (const QLabel* notice : {info->Label3, info->Label11}) {
    EXPECT_LE(notice->heightForWidth(notice->width()), notice->height()) << notice->text().toStdString();
  }
  // Centred over the main window, give or take a window frame.
  EXPECT_LE((info->geometry().center() - form->geometry().center()).manhattanLength(), 6);
  info->Label2->setText("changed");
  window.info();  // brought to the front, not made again
  EXPECT_EQ(form->infoWindow(), info);
  EXPECT_EQ(info->Label2->text(), "changed");
  info->close();  // discarded; the next Info is a new window
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(form->infoWindow(), nullptr);
  window.info();
  ASSERT_NE(form->infoWindow(), nullptr);
  EXPECT_EQ(form->infoWindow()->Label2->text(), "Version 0.2.2    (04 February 2016)");
}

}  // namespace
}  // namespace velmora4
