// SPDX-License-Identifier: GPL-3.0-or-later
// Work without a screen: velmora4 --export-chart draws what the window's Save Chart As saves,
// byte for byte, and --report writes a PDF of the run and a page per pass (the 50 longest). Both run with no
// display at all.
#include <gtest/gtest.h>

#include <QImageReader>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "decoder/field_names.h"
#include "decoder/stamp_time.h"
#include "run/out_of_memory.h"
#include "tests/test_support.h"
#include "tests/ui_fakes.h"
#include "tests/window_driver.h"
#include "tools/sample_log.h"
#include "ui/chart/field_chart.h"
#include "ui/commands/chart_caption.h"
#include "ui/commands/chart_image_command.h"
#include "ui/window/chart_export.h"
#include "ui/window/form1.h"
#include "ui/window/headless_run.h"
#include "ui/window/pass_report_pdf.h"
#include "ui/window/passes_view.h"

namespace velmora4 {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

struct Ran {
  int status;
  std::string err;
};

// velmora4 with these arguments, without a display or a home of its own.
Ran runWindowProgram(const test::TempDir& dir, const std::vector<std::string>& args,
                     const std::vector<std::string>& environment = {"PATH=/usr/bin:/bin"}) {
  std::vector<std::string> argv{VELMORA4_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  const int status =
      test::waitForExit(test::startProcess(argv, dir.file("out.txt"), dir.file("err.txt"), false, &environment));
  EXPECT_EQ(test::readFile(dir.file("out.txt")), "");
  return {status, test::readFile(dir.file("err.txt"))};
}

// A shown window with a run of three passes, from which the view is saved.
class ChartExport : public ::testing::Test {
 protected:
  void SetUp() override {
    test::writeFile(dir.file("passes.kss"), sample::generatePasses(test::threePasses()).bytes);
    form.show();
    form.openFiles(QStringList{q(dir.file("passes.kss"))});
  }

  test::TempDir dir;
  DecodingState state;
  test::FakeOpenDialog openDialog;
  test::FakeMessageBoxes boxes;
  test::FakeSaveDialog saveDialog;
  Form1 form{state, Form1Seams{&openDialog, &boxes, nullptr, q(dir.file("conf.ini")), nullptr, &saveDialog}};
  test::WindowDriver window{form};
};

// For one view and size, the command line's picture is the window's, byte for byte: one field
// and two in two panes, on the record axis and the time axis. The window's shown record lies
// in the view: a picture for others leaves its cursor line out, and the window keeps it. How
// the record came to be shown leaves no trace: the Go To box, up while two panes are charted
// on the record axis, changes nothing in the time axis's picture that follows.
TEST_F(ChartExport, PngEqualsTheWindowsSaveChartAs) {
  enum class Shown { ByScrollBar, ByGoTo };
  const struct {
    std::vector<int> fields;
    bool timeAxis;
    Shown shown;
  } cases[] = {{{5}, false, Shown::ByScrollBar}, {{0, 1, 4}, false, Shown::ByScrollBar},
               {{0, 4}, true, Shown::ByGoTo},    {{5}, true, Shown::ByScrollBar},
               {{0, 4}, true, Shown::ByScrollBar}};
  for (const auto& c : cases) {
    window.clickCaption(c.fields.front());
    for (std::size_t i = 1; i < c.fields.size(); ++i) window.ctrlClickCaption(c.fields[i]);
    // The shown record, inside the view.
    if (c.shown == Shown::ByGoTo) {
      ASSERT_EQ(window.goTo("45"), "");
    } else {
      window.scrollTo(45);
    }
    if (window.chart().timeAxis() != c.timeAxis) window.switchTimeAxis();
    window.chart().showRows(30, 60);
    ASSERT_TRUE(window.chart().cursorShown());
    saveDialog.answers.push_back({q(dir.file("window.png")), kChartImageFilters[0]});
    window.saveChartAs();
    EXPECT_TRUE(window.chart().cursorShown());
    const QSize size = QImageReader(q(dir.file("window.png"))).size();
    ASSERT_TRUE(size.isValid());

    std::string names;
    for (const int f : c.fields) names += (names.empty() ? "" : ",") + std::string(trimmedCaption(FieldCatalogue[static_cast<std::size_t>(f)].caption));
    std::vector<std::string> args{"--export-chart", dir.file("exported.png"), "--fields", names, "--records", "30-60",
                                  "--size", std::to_string(size.width()) + "x" + std::to_string(size.height())};
    if (c.timeAxis) args.push_back("--time-axis");
    args.push_back(dir.file("passes.kss"));
    const Ran ran = runWindowProgram(dir, args);
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err, "velmora4: 5 short frames\n") << names;
    EXPECT_TRUE(test::readFile(dir.file("exported.png")) == test::readFile(dir.file("window.png")))
        << names << (c.timeAxis ? " on the time axis" : "") << (c.shown == Shown::ByGoTo ? " after Go To" : "");
  }
}

// The SVG is a drawing of the size asked for (its width and height in millimetres, at the
// screen's resolution), the default size the window's first chart size.
TEST(ChartExportFiles, SvgOfTheSizeAskedForAndPngOfTheWindowsFirst) {
  test::TempDir dir;
  test::writeFile(dir.file("p.kss"), sample::generate({.seed = 5, .telemetryFrames = 30}).bytes);
  // A log's name is text inside the drawing, however it is spelled; a control byte or a
  // noncharacter, which XML cannot hold, is shown as a replacement character.
  const std::string name = "a&b<c>\"\x01\x1f\x7f" "d\xef\xbf\xbe\xef\xbf\xbf\xf0\x9f\x9b\xb0.kss";
  test::writeFile(dir.file(name), test::readFile(dir.file("p.kss")));
  ASSERT_EQ(runWindowProgram(dir, {"--export-chart", dir.file("c.svg"), "--size", "900x500", dir.file(name)}).status, 0);
  const QSvgRenderer svg(q(dir.file("c.svg")));
  ASSERT_TRUE(svg.isValid());
  QXmlStreamReader xml(QByteArray::fromStdString(test::readFile(dir.file("c.svg"))));
  QString description;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() && xml.name() == u"desc") description = xml.readElementText();
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_TRUE(description.endsWith(QStringLiteral("a&b<c>\"\uFFFD\uFFFD\uFFFDd\uFFFD\uFFFD\U0001F6F0.kss")))
      << description.toStdString();
  // A Windows name may hold a surrogate without its pair.
  const char16_t lone[] = {0xD83D, u'x', 0xDEF0, 0xD83D, 0xDEF0, 0xDEF0};
  EXPECT_EQ(shownText(QString::fromUtf16(lone, 6)), QString::fromUcs4(U"\uFFFDx\uFFFD\U0001F6F0\uFFFD"));
  if (std::filesystem::exists("/usr/bin/xmllint")) {
    EXPECT_EQ(std::system(("xmllint --noout '" + dir.file("c.svg") + "'").c_str()), 0);
  }
  EXPECT_EQ(svg.viewBox(), QRect(0, 0, 900, 500));
  // So is a stamp that cannot be read, in the caption and as the x axis's labels.
  std::vector<std::uint8_t> log = test::kissFrame(sample::stampFrame("04.02.2016 \x01\x02:05:49.973 UTC"));
  const sample::Log unstamped = sample::generate({.seed = 5, .telemetryFrames = 30, .stampEvery = 0});
  log.insert(log.end(), unstamped.bytes.begin(), unstamped.bytes.end());
  test::writeFile(dir.file("stamp.kss"), log);
  ASSERT_EQ(runWindowProgram(dir, {"--export-chart", dir.file("s.svg"), dir.file("stamp.kss")}).status, 0);
  EXPECT_TRUE(QSvgRenderer(q(dir.file("s.svg"))).isValid());
  EXPECT_NE(test::readFile(dir.file("s.svg")).find("04.02.2016 \uFFFD\uFFFD:05:49.973 UTC (#1-30)"), std::string::npos);
  EXPECT_NE(test::readFile(dir.file("s.svg")).find(" >\uFFFD\uFFFD:05:49</text>"), std::string::npos);

  ASSERT_EQ(runWindowProgram(dir, {"--export-chart", dir.file("c.png"), dir.file("p.kss")}).status, 0);
  test::TempDir windowDir;
  DecodingState state;
  Form1 form{state, Form1Seams{nullptr, nullptr, nullptr, q(windowDir.file("conf.ini"))}};
  test::WindowDriver window{form};
  form.show();
  EXPECT_EQ(QImageReader(q(dir.file("c.png"))).size(), window.chart().viewport()->size() + QSize(0, kChartCaptionHeight));
}

// --records on the time axis zooms to the records' time. Where logs overlap, records of the
// other log lie in that time too: the chart and its caption show them, and the command says so.
TEST(ChartExportFiles, RecordsOnTheTimeAxisOfOverlappingLogs) {
  test::TempDir dir;
  const std::string examples = VELMORA4_SOURCE_DIR "/examples/";
  const struct {
    bool timeAxis;
    std::string records;
    std::string span;
    std::string err;
  } cases[] = {
      {true, "20-80", "(#2-80)",
       "velmora4: the logs overlap in time: records 2-19 lie in the time of records 20-80 and are charted too\n"},
      {false, "20-80", "(#20-80)", ""},
      {true, "85-100", "(#85-100)", ""},  // the second log after the first one's end
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"--export-chart", dir.file("c.svg"), "--records", c.records};
    if (c.timeAxis) args.push_back("--time-axis");
    args.insert(args.end(), {examples + "pass1.kss", examples + "pass2.kss"});
    const Ran ran = runWindowProgram(dir, args);
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err, c.err);
    const std::string svg = test::readFile(dir.file("c.svg"));
    EXPECT_NE(svg.find(c.span + "  \u00B7  pass1.kss, pass2.kss</desc>"), std::string::npos) << svg.substr(0, 600);
  }
}

// Nothing is written for a view without frames, an unknown field or a name of an input; each
// says why, and wrong arguments end with status 2.
TEST(ChartExportFiles, RefusalsWriteNothingAndSayWhy) {
  test::TempDir dir;
  test::writeFile(dir.file("p.kss"), sample::generate({.seed = 5, .telemetryFrames = 30}).bytes);
  test::writeFile(dir.file("empty.kss"), std::string());
  test::writeFile(dir.file("in.png"), std::string("\xC0\xC0"));
  test::writeFile(dir.file("limits.png"), std::string("[Batt #1 Voltage]\nalarm = 7 .. 8\n"));
  const std::string log = dir.file("p.kss");
  const std::string out = dir.file("out.png");
  const struct {
    std::vector<std::string> args;
    int status;
    std::string errStart;
  } cases[] = {
      {{"--export-chart", out, "--fields", "Batt #1 Voltage,Nope", log}, 2,
       "velmora4: --fields: no field is called 'Nope'\nThe fields are:\n  Batt #1 Voltage\n  Batt #2 Voltage\n"},
      {{"--export-chart", out, "--records", "31-", log}, 1, "velmora4: the run has 30 records, none from record 31 on"},
      {{"--export-chart", out, dir.file("empty.kss")}, 1, "velmora4: the logs hold no telemetry frame"},
      {{"--export-chart", dir.file("in.png"), log, dir.file("in.png")}, 1, "velmora4: would overwrite the input"},
      {{"--export-chart", dir.file("limits.png"), "--limits", dir.file("limits.png"), log}, 1,
       "velmora4: would overwrite the input " + dir.file("limits.png")},
      {{"--export-chart", out, "--fields", "X Link,Camera Status,HDR 436.25MHz,Quaternion 1,Quaternion 2,Quaternion 3,"
                                           "Quaternion 4", log}, 2, "velmora4: --fields names 7 fields; a chart shows up to six\n"},
      {{"--export-chart", dir.file("out.jpg"), log}, 2, "velmora4: " + dir.file("out.jpg") + ": the picture's name must end in .png or .svg"},
      {{"--export-chart", out}, 2, "velmora4: --export-chart needs a log file"},
      {{"--export-chart", out, "--size", "50x400", log}, 2, "velmora4: --size takes WIDTHxHEIGHT"},
      {{"--records", "1-5", log}, 2, "velmora4: --fields, --records, --time-axis and --size need --export-chart or --report"},
      {{"--report", dir.file("r.pdf"), "--time-axis", log}, 2, "velmora4: --records, --time-axis and --size are for --export-chart"},
      {{"--report", dir.file("r.pdf"), "--export-chart", out, log}, 2, "velmora4: --export-chart and --report cannot be combined"},
      {{"--report", dir.file("r.txt"), log}, 2, "velmora4: " + dir.file("r.txt") + ": the report's name must end in .pdf"},
  };
  for (const auto& c : cases) {
    const Ran ran = runWindowProgram(dir, c.args);
    EXPECT_EQ(ran.status, c.status) << c.args[1] << " " << ran.err;
    EXPECT_EQ(ran.err.rfind(c.errStart, 0), 0u) << ran.err;
    EXPECT_FALSE(std::filesystem::exists(out)) << c.args[1];
    EXPECT_FALSE(std::filesystem::exists(dir.file("r.pdf")));
  }
  EXPECT_EQ(test::readFile(dir.file("in.png")), "\xC0\xC0");

  // Standard input is the file the shell opened for it.
  test::writeFile(dir.file("stdin.png"), test::readFile(log));
  const std::string shell = "cd '" + dir.path().string() + "' && env -i PATH=/usr/bin:/bin '" VELMORA4_EXE
                            "' --export-chart stdin.png - < stdin.png 2> err.txt";
  EXPECT_NE(std::system(shell.c_str()), 0);
  EXPECT_EQ(test::readFile(dir.file("err.txt")), "velmora4: would overwrite the input read as standard input\n");
  EXPECT_EQ(test::readFile(dir.file("stdin.png")), test::readFile(log));
}

// A run whose table runs out of memory is a failure, never a picture or a report of part of
// it: told as the program tells memory running out, with status 1, and the file there before
// left as it was.
TEST(ChartExportFiles, MemoryRunningOutWritesNothing) {
  test::TempDir dir;
  const std::string log = dir.file("p.kss");
  test::writeFile(log, sample::generate({.seed = 5, .telemetryFrames = 3000}).bytes);
  using Command = std::function<int(const std::string& out, std::ostream& err, HeadlessRun* run)>;
  const struct {
    std::string out;
    Command command;
  } commands[] = {
      {dir.file("om.png"),
       [&](const std::string& out, std::ostream& err, HeadlessRun* run) {
         return exportChart(out, {log}, std::nullopt, ChartView{{0}, std::nullopt, false, QSize(400, 300)},
                            FieldLimits{}, err, run);
       }},
      {dir.file("om.pdf"),
       [&](const std::string& out, std::ostream& err, HeadlessRun* run) {
         return writePassReport(out, {log}, std::nullopt, {}, std::nullopt, err, run);
       }},
  };
  for (const auto& c : commands) {
    std::ostringstream fine;
    ASSERT_EQ(c.command(c.out, fine, nullptr), 0) << c.out << fine.str();  // the earlier file
    const std::string earlier = test::readFile(c.out);
    HeadlessRun run;
    run.state.RecordTable.limitGrowth(2048);
    std::ostringstream err;
    EXPECT_EQ(c.command(c.out, err, &run), 1) << c.out;
    EXPECT_EQ(err.str(), "velmora4: out of memory after 2048 records: 952 frames left out\nvelmora4: " +
                             std::string(kOutOfMemoryText) + "\n")
        << c.out;
    EXPECT_TRUE(test::readFile(c.out) == earlier) << c.out;
  }
}

// The first page tells the run and its pass table; then a page per pass. Paper follows the
// locale, and the fonts travel inside the file.
TEST(PassReport, APageForTheRunAndOneForEachPass) {
  if (!std::filesystem::exists("/usr/bin/pdfinfo")) GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
  test::TempDir dir;
  test::writeFile(dir.file("passes.kss"), sample::generatePasses(test::threePasses()).bytes);
  test::writeFile(dir.file("limits.ini"), "[SolarPanel 1 Curr]\nalarm = .. 20\n");
  const Ran ran = runWindowProgram(dir, {"--report", dir.file("r.pdf"), "--fields", "Batt #1 Voltage,SolarPanel 1 Curr",
                                         "--limits", dir.file("limits.ini"), dir.file("passes.kss")},
                                   {"PATH=/usr/bin:/bin", "LANG=de_DE.UTF-8"});
  ASSERT_EQ(ran.status, 0) << ran.err;

  const auto tool = [&](const std::string& command) {
    const std::string outPath = dir.file("tool.txt");
    EXPECT_EQ(std::system((command + " > '" + outPath + "' 2>&1").c_str()), 0) << command;
    return test::readFile(outPath);
  };
  const std::string info = tool("pdfinfo '" + dir.file("r.pdf") + "'");
  EXPECT_NE(info.find("Pages:           4\n"), std::string::npos) << info;
  EXPECT_NE(info.find("(A4)"), std::string::npos) << info;
  const std::string fonts = tool("pdffonts '" + dir.file("r.pdf") + "'");
  // Name, type, encoding, then whether it is embedded, a subset, unicode; the object's number.
  std::istringstream fontLines(fonts);
  int fontsSeen = 0;
  for (std::string line; std::getline(fontLines, line);) {
    if (line.starts_with("name") || line.starts_with("----")) continue;
    std::vector<std::string> words;
    std::istringstream split(line);
    for (std::string word; split >> word;) words.push_back(word);
    ASSERT_GE(words.size(), 5u) << line;
    EXPECT_EQ(words[words.size() - 5], "yes") << "not embedded: " << line;
    ++fontsSeen;
  }
  EXPECT_GT(fontsSeen, 0) << fonts;

  // The first page holds each pass's row as the decoder's pass table has it, word for word:
  // here damaged frames lie at the passes' edges; in the second log a pass cut short by a
  // damaged frame overlaps another in time, and its damage stays in its own pass.
  const auto words = [](std::string text) {
    std::replace(text.begin(), text.end(), ';', ' ');
    std::istringstream split(text);
    std::string joined;
    for (std::string word; split >> word;) joined += (joined.empty() ? "" : " ") + word;
    return joined;
  };
  const auto sameTableAsTheDecoder = [&](const std::string& log, const std::string& pdf) {
    std::istringstream pageLines(tool("pdftotext -layout -f 1 -l 1 '" + pdf + "' -"));
    std::vector<std::string> pageRows;
    for (std::string line; std::getline(pageLines, line);) pageRows.push_back(words(line));
    std::istringstream tableLines(
        tool("env -i PATH=/usr/bin:/bin LANG=de_DE.UTF-8 '" VELMORA4_DECODE_EXE "' --passes -q -o - '" + log + "'"));
    std::string row;
    std::getline(tableLines, row);  // its header
    int rows = 0;
    for (; std::getline(tableLines, row); ++rows) {
      row.erase(row.find_last_not_of('\r') + 1);
      EXPECT_NE(std::find(pageRows.begin(), pageRows.end(), words(row)), pageRows.end()) << log << ": " << row;
    }
    return rows;
  };
  EXPECT_EQ(sameTableAsTheDecoder(dir.file("passes.kss"), dir.file("r.pdf")), 3);
  const std::string examples = VELMORA4_SOURCE_DIR "/examples/";
  test::writeFile(dir.file("cut.kss"), test::readFile(examples + "pass1.kss") +
                                           test::readFile(examples + "pass2.kss").substr(0, 4000) +
                                           test::readFile(examples + "pass3.kss"));
  ASSERT_EQ(runWindowProgram(dir, {"--report", dir.file("cut.pdf"), dir.file("cut.kss")},
                             {"PATH=/usr/bin:/bin", "LANG=de_DE.UTF-8"}).status, 0);
  EXPECT_EQ(sameTableAsTheDecoder(dir.file("cut.kss"), dir.file("cut.pdf")), 3);
  const std::string first = tool("pdftotext -layout -f 1 -l 1 '" + dir.file("r.pdf") + "' -");
  EXPECT_NE(first.find("Missed"), std::string::npos);
  EXPECT_NE(first.find("SolarPanel 1 Curr"), std::string::npos) << "the alarms by field";
  // A pass's page names its excursions.
  const std::string second = tool("pdftotext -layout -f 2 -l 2 '" + dir.file("r.pdf") + "' -");
  EXPECT_NE(second.find("Pass 1"), std::string::npos) << second;
  EXPECT_NE(second.find("is outside the alarm range .. 20"), std::string::npos) << second;

  EXPECT_EQ(runWindowProgram(dir, {"--report", dir.file("letter.pdf"), dir.file("passes.kss")},
                             {"PATH=/usr/bin:/bin", "LANG=en_US.UTF-8"}).status, 0);
  EXPECT_NE(tool("pdfinfo '" + dir.file("letter.pdf") + "'").find("(letter)"), std::string::npos);
}

// A pass's page tells how many of its values lie outside their limits as the command line
// counts them, whatever the page holds, and lists the alarms first.
TEST(PassReport, APassPageCountsEveryExcursionAndListsAlarmsFirst) {
  if (!std::filesystem::exists("/usr/bin/pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  test::TempDir dir;
  // One pass with a few alarms late in it, and some hundred warnings from its start on.
  test::writeFile(dir.file("p.kss"), sample::generate({.seed = 1, .telemetryFrames = 300}).bytes);
  const std::string limits = VELMORA4_SOURCE_DIR "/examples/limits.ini";
  ASSERT_EQ(runWindowProgram(dir, {"--report", dir.file("r.pdf"), "--limits", limits, dir.file("p.kss")}).status, 0);
  const int status = test::waitForExit(test::startProcess(
      {VELMORA4_DECODE_EXE, "--limits", limits, "-o", dir.file("p.csv"), dir.file("p.kss")}, dir.file("out.txt"),
      dir.file("told.txt"), false));
  EXPECT_EQ(status, 3) << "an alarm was seen";
  std::istringstream toldLines(test::readFile(dir.file("told.txt")));
  std::uint64_t alarms = 0;
  std::uint64_t warnings = 0;
  for (std::string line; std::getline(toldLines, line);) {
    alarms += line.find("is outside the alarm range") != std::string::npos;
    warnings += line.find("is outside the warning range") != std::string::npos;
  }
  ASSERT_GT(alarms, 0u);
  ASSERT_GT(alarms + warnings, 200u) << "more than a page holds";

  ASSERT_EQ(std::system(("pdftotext -layout -f 2 -l 2 '" + dir.file("r.pdf") + "' '" + dir.file("page.txt") + "'").c_str()), 0);
  const std::string page = test::readFile(dir.file("page.txt"));
  EXPECT_NE(page.find(std::to_string(alarms) + " in alarm, " + std::to_string(warnings) + " in warning"), std::string::npos)
      << page;
  std::istringstream pageLines(page);
  std::vector<std::string> listed;
  std::uint64_t more = 0;
  for (std::string line; std::getline(pageLines, line);) {
    if (line.find(" is outside ") != std::string::npos) listed.push_back(line);
    if (const auto at = line.find("and "); at != std::string::npos && line.find(" more (") != std::string::npos) {
      more = std::stoull(line.substr(at + 4));
    }
  }
  ASSERT_GT(listed.size(), alarms);
  EXPECT_EQ(listed.size() + more, alarms + warnings) << page;
  for (std::size_t k = 0; k < listed.size(); ++k) {
    EXPECT_EQ(listed[k].find("alarm range") != std::string::npos, k < alarms) << listed[k];
  }
}

// A run of many passes: the 50 longest get a page each, in pass order, and a table after them
// lists the others; the first page says so.
TEST(PassReport, TheLongestPassesGetPagesAndATableTheRest) {
  if (!std::filesystem::exists("/usr/bin/pdfinfo")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  test::TempDir dir;
  std::vector<sample::PassPlan> plans;
  std::map<int, std::size_t> sent;  // by pass number
  for (int k = 0; k < 60; ++k) {
    plans.push_back({.startMs = k * 1'200'000LL, .sent = static_cast<std::size_t>(2 + (k * 7) % 23)});
    sent[k + 1] = plans.back().sent;
  }
  test::writeFile(dir.file("p.kss"), sample::generatePasses(plans).bytes);
  ASSERT_EQ(runWindowProgram(dir, {"--report", dir.file("r.pdf"), dir.file("p.kss")}).status, 0);
  const auto page = [&](int n) {
    const std::string text = dir.file("page.txt");
    EXPECT_EQ(std::system(("pdftotext -layout -f " + std::to_string(n) + " -l " + std::to_string(n) + " '" +
                           dir.file("r.pdf") + "' '" + text + "'").c_str()),
              0);
    return test::readFile(text);
  };
  EXPECT_NE(page(1).find("The 50 longest passes have a page each, in pass order; the other 10 are listed after them."),
            std::string::npos) << page(1);
  std::vector<int> paged;
  for (int n = 2; n <= 51; ++n) {
    std::istringstream lines(page(n));
    std::string heading;
    lines >> heading >> paged.emplace_back();
    EXPECT_EQ(heading, "Pass");
  }
  EXPECT_TRUE(std::is_sorted(paged.begin(), paged.end()));
  std::istringstream table(page(52));
  std::vector<int> listed;
  for (std::string line; std::getline(table, line);) {
    if (line.find(" UTC ") != std::string::npos) listed.push_back(std::stoi(line));
  }
  ASSERT_EQ(listed.size(), 10u) << page(52);
  std::size_t shortestPaged = 99;
  for (const int p : paged) shortestPaged = std::min(shortestPaged, sent[p]);
  for (const int p : listed) {
    EXPECT_EQ(std::count(paged.begin(), paged.end(), p), 0) << p;
    EXPECT_LE(sent[p], shortestPaged) << p;
  }
  ASSERT_EQ(std::system(("pdfinfo '" + dir.file("r.pdf") + "' > '" + dir.file("info.txt") + "'").c_str()), 0);
  EXPECT_NE(test::readFile(dir.file("info.txt")).find("Pages:           52\n"), std::string::npos);
}

TEST(PassReport, PaperFromTheLocalesCountry) {
  EXPECT_EQ(paperOf(QLocale(QLocale::English, QLocale::UnitedStates)), Paper::Letter);
  EXPECT_EQ(paperOf(QLocale(QLocale::French, QLocale::Canada)), Paper::Letter);
  EXPECT_EQ(paperOf(QLocale(QLocale::English, QLocale::UnitedKingdom)), Paper::A4);
  EXPECT_EQ(paperOf(QLocale(QLocale::German, QLocale::Germany)), Paper::A4);
}

}  // namespace
}  // namespace velmora4
