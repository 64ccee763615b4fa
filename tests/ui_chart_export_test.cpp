// SPDX-License-Identifier: GPL-3.0-or-later
// What leaves the window from the chart: Save Chart As… in its context menu, and the CSV of
// the frames it shows.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QImageReader>
#include <QMenu>
#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <filesystem>
#include <sstream>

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

// The root element's name and attributes of an XML file; empty when it does not parse.
struct XmlRoot {
  QString name;
  QXmlStreamAttributes attributes;
  QString title;  // the text of its first <title>
};

XmlRoot xmlRoot(const std::string& text) {
  QXmlStreamReader xml(QByteArray::fromStdString(text));
  XmlRoot root;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    if (root.name.isEmpty()) {
      root.name = xml.name().toString();
      root.attributes = xml.attributes();
    } else if (xml.name() == u"title" && root.title.isEmpty()) {
      root.title = xml.readElementText();
    }
  }
  if (xml.hasError()) return {};
  return root;
}

// A shown window with a run of 60 frames from pass1.kss.
class ChartExports : public ::testing::Test {
 protected:
  void SetUp() override {
    log = sample::generate({.seed = 3, .telemetryFrames = 60});
    test::writeFile(dir.file("pass1.kss"), log.bytes);
    form.show();
    form.openFiles(QStringList{q(dir.file("pass1.kss"))});
  }
  void saveAs(const std::string& name, int filter) {
    saveDialog.answers.push_back({q(dir.file(name)), kChartImageFilters[filter]});
    window.saveChartAs();
  }
  // The CSV lines of records first..last, as the whole-run CSV has them.
  std::string csvOf(std::size_t first, std::size_t last) const {
    std::ostringstream out;
    writeCsv(out, catalogueCaptions(),
             std::span<const TelemetryRecord>(log.expected).subspan(first - 1, last - first + 1), ".");
    return out.str();
  }

  test::TempDir dir;
  sample::Log log;
  DecodingState state;
  test::FakeOpenDialog openDialog;
  test::FakeMessageBoxes boxes;
  test::FakeSaveDialog saveDialog;
  Form1 form{state, Form1Seams{&openDialog, &boxes, nullptr, q(dir.file("conf.ini")), nullptr, &saveDialog}};
  test::WindowDriver window{form};
  FieldChart* chart = &window.chart();
};

TEST_F(ChartExports, ARightClickOffersSaveChartAs) {
  QWidget* viewport = chart->viewport();
  const QPoint at(viewport->width() / 2, viewport->height() / 2);
  QContextMenuEvent click(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
  QApplication::sendEvent(viewport, &click);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->actions().size(), 2);
  EXPECT_EQ(menu->actions()[0], chart->saveChartAsAction());
  EXPECT_EQ(menu->actions()[0]->objectName(), "SaveChartAs");
  EXPECT_EQ(menu->actions()[0]->text(), QString::fromUtf8("Save Chart As\u2026"));
  // And the x axis switch, off until it is chosen.
  EXPECT_EQ(menu->actions()[1], chart->timeAxisAction());
  EXPECT_EQ(menu->actions()[1]->objectName(), "TimeAxis");
  EXPECT_TRUE(menu->actions()[1]->isCheckable());
  EXPECT_FALSE(menu->actions()[1]->isChecked());
  menu->close();
}

// The PNG is the chart as shown, zoomed range and size; the SVG a drawing of that size.
TEST_F(ChartExports, PngAsShownAndSvgOfTheChartsSize) {
  window.clickCaption(5);
  chart->zoomBy(0.3, 20);
  const QSize shown = chart->viewport()->size();
  const QImage onScreen = chart->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);

  saveAs("zoomed", 0);
  EXPECT_EQ(saveDialog.lastSuggested, q(dir.file("pass1.png")));
  EXPECT_EQ(saveDialog.lastFilters, kChartImageFilters);
  EXPECT_EQ(window.status(), q(dir.file("zoomed.png")) + " has been written");
  QImageReader png(q(dir.file("zoomed.png")));
  EXPECT_EQ(png.format(), "png");
  // The chart as shown, under a line saying what it shows.
  EXPECT_EQ(png.size(), shown + QSize(0, kChartCaptionHeight));
  const QImage saved = png.read().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(saved.copy(QRect(QPoint(0, kChartCaptionHeight), shown)), onScreen);
  const ChartCaption caption = chartCaption(state.RecordTable, {5}, chart->shownFrames(), {dir.file("pass1.kss")});
  EXPECT_EQ(caption.text(), QString::fromUtf8("SolarPanel 2 Curr (mA)  \u00B7  04.02.2016 12:03:18.286 UTC \u2013 "
                                              "04.02.2016 12:05:58.774 UTC (#15-32)  \u00B7  pass1.kss"));
  // Logs of one name are told apart by their folders.
  EXPECT_EQ(chartCaption(state.RecordTable, {5}, chart->shownFrames(), {"/logs/stA/pass1.kss", "/logs/stB/pass1.kss"}).source,
            "stA/pass1.kss, stB/pass1.kss");
  EXPECT_NE(saved.copy(0, 0, shown.width(), kChartCaptionHeight), QImage(shown.width(), kChartCaptionHeight, QImage::Format_RGB32));

  saveAs("drawing.SVG", 0);  // the name's extension outweighs the type chosen
  EXPECT_EQ(window.status(), q(dir.file("drawing.SVG")) + " has been written");
  const XmlRoot svg = xmlRoot(test::readFile(dir.file("drawing.SVG")));
  EXPECT_EQ(svg.name, "svg");
  EXPECT_EQ(svg.attributes.value("viewBox"),
            QStringLiteral("0 0 %1 %2").arg(shown.width()).arg(shown.height() + kChartCaptionHeight));
  EXPECT_EQ(svg.title, "SolarPanel 2 Curr (mA)");

  // Drawn, the SVG shows the zoomed bars within the plot, as the screen does: its painter does
  // not clip, so nothing may lie beyond the plot's edges.
  QSvgRenderer renderer(QString::fromStdString(dir.file("drawing.SVG")));
  QImage drawn(shown + QSize(0, kChartCaptionHeight), QImage::Format_RGB32);
  drawn.fill(Qt::white);
  QPainter painter(&drawn);
  renderer.render(&painter);
  painter.end();
  const QRect plot = chart->mapFromScene(chart->chart()->mapToScene(chart->chart()->plotArea()))
                         .boundingRect()
                         .translated(0, kChartCaptionHeight);
  const auto barPixels = [&](int left, int right) {
    int n = 0;
    for (int y = plot.top() + 2; y < plot.bottom() - 2; ++y) {
      for (int x = std::max(left, 0); x < std::min(right, drawn.width()); ++x) {
        const QColor c = drawn.pixelColor(x, y);
        n += c.blue() > 120 && c.red() < 80;
      }
    }
    return n;
  };
  EXPECT_EQ(barPixels(0, plot.left() - 2), 0);
  EXPECT_EQ(barPixels(plot.right() + 3, drawn.width()), 0);
  EXPECT_GT(barPixels(plot.left() + 2, plot.right() - 2), plot.width() * 10);

  saveAs("typed", 1);
  EXPECT_EQ(xmlRoot(test::readFile(dir.file("typed.svg"))).name, "svg");
}

TEST_F(ChartExports, ACancelledDialogWritesAndTellsNothing) {
  window.exportCsv();  // a status line of its own, which the cancel must leave
  const QString before = window.status();
  window.saveChartAs();
  EXPECT_EQ(saveDialog.calls, 1);
  EXPECT_EQ(window.status(), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);  // pass1.kss and its CSV alone
}

// An image never replaces a log of the run, by any name; what cannot be written is told.
TEST_F(ChartExports, NeverOverAnInputAndFailuresAreTold) {
  std::filesystem::create_hard_link(dir.file("pass1.kss"), dir.file("hard.png"));
  std::filesystem::create_symlink(dir.file("pass1.kss"), dir.file("soft.svg"));
  std::filesystem::create_directory(dir.file("folder.png"));
  test::writeFile(dir.file("notes.txt.png"), std::string_view("precious"));
  const struct {
    const char* name;
    QString status;
  } cases[] = {
      {"hard.png", "would overwrite the input " + q(dir.file("pass1.kss"))},
      {"soft.svg", "would overwrite the input " + q(dir.file("pass1.kss"))},
      {"folder.png", "cannot write " + q(dir.file("folder.png")) + ": Is a directory"},
      {"missing/a.png", "cannot write " + q(dir.file("missing/a.png")) + ": No such file or directory"},
      // The dialog asked of "notes.txt" only: the file the extension leads to is not replaced.
      {"notes.txt", q(dir.file("notes.txt.png")) + " exists and is not replaced; choose it by its whole name to replace it"},
  };
  for (const auto& c : cases) {
    saveAs(c.name, 0);
    EXPECT_EQ(window.status(), c.status) << c.name;
  }
  EXPECT_TRUE(test::readFile(dir.file("pass1.kss")) == std::string(log.bytes.begin(), log.bytes.end()));
  EXPECT_EQ(test::readFile(dir.file("notes.txt.png")), "precious");
}

// A FIFO chosen in the dialog (its "Replace?" answered yes) would hold the window up until
// something read it: what is not a regular file is refused and told, never waited for.
TEST_F(ChartExports, AFifoOrDeviceIsRefusedNotWaitedFor) {
  const std::string fifo = dir.file("pipe.png");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_symlink(fifo, dir.file("link.svg"));
  std::filesystem::create_symlink("/dev/null", dir.file("null.png"));
  const struct {
    std::string path;
    QString reason;
  } cases[] = {
      {fifo, "not a regular file but a FIFO (named pipe)"},
      {dir.file("link.svg"), "not a regular file but a FIFO (named pipe)"},
      {dir.file("null.png"), "not a regular file but a character device"},
  };
  for (const auto& c : cases) {
    saveDialog.answers.push_back({q(c.path), kChartImageFilters[0]});
    EXPECT_FALSE(test::heldUpByFifo(fifo, [&] { window.saveChartAs(); })) << c.path;
    EXPECT_EQ(window.status(), "cannot write " + q(c.path) + ": " + c.reason) << c.path;
  }
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

// The frames in view, as the whole run's CSV writes them, named after their numbers.
TEST_F(ChartExports, CsvOfTheShownFramesHoldsExactlyTheRowsInView) {
  window.exportCsv();
  const std::string whole = test::readFile(dir.file("pass1.csv"));
  ASSERT_EQ(whole, csvOf(1, 60));

  const struct {
    const char* name;
    std::function<void()> view;
    std::size_t first, last;
  } cases[] = {
      {"all frames", [&] { chart->showAllRows(); }, 1, 60},
      {"zoomed around frame 30", [&] { chart->zoomBy(0.25, 30); }, 23, 37},  // 22.625 .. 37.625
      // Edges exactly on centres: both rows count, each shows half its bar.
      {"panned onto centres", [&] { chart->panBy(-2.625); }, 20, 35},  // 20.0 .. 35.0
      {"the last four", [&] { chart->panBy(100); chart->zoomBy(0.01, 60); }, 57, 60},
  };
  for (const auto& c : cases) {
    c.view();
    const auto [from, to] = chart->visibleRows();
    const std::string name = "pass1_" + std::to_string(c.first) + "-" + std::to_string(c.last) + ".csv";
    window.exportShownCsv();
    EXPECT_EQ(window.status(), q(dir.file(name)) + " has been written") << c.name << " " << from << ".." << to;
    EXPECT_TRUE(test::readFile(dir.file(name)) == csvOf(c.first, c.last)) << c.name;
  }
  EXPECT_EQ(window.commandText("WriteCSVFileShown"), "Write CSV File (shown frames)");  // found by its name
}

TEST_F(ChartExports, ShownFramesOfNoRunOrAnEmptyOne) {
  DecodingState fresh;
  Form1 empty(fresh, Form1Seams{&openDialog, &boxes, nullptr, q(dir.file("conf.ini")), nullptr, &saveDialog});
  test::WindowDriver emptyWindow(empty);
  emptyWindow.exportShownCsv();
  EXPECT_EQ(emptyWindow.status(), "no input file");
  test::writeFile(dir.file("none.kss"), std::string_view("no frames"));
  empty.openFiles(QStringList{q(dir.file("none.kss"))});
  emptyWindow.exportShownCsv();
  EXPECT_EQ(emptyWindow.status(), "the chart shows no frames");
  EXPECT_FALSE(std::filesystem::exists(dir.file("none_1-0.csv")));
}

}  // namespace
}  // namespace velmora4
