// What leaves the window from the chart: the CSV of the frames it shows.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <filesystem>
#include <sstream>

#include "report/csv_writer.h"
#include "tests/test_support.h"
#include "tests/ui_fakes.h"
#include "tools/sample_log.h"
#include "ui/field_chart.h"
#include "ui/form1.h"

namespace velmora4 {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// A shown window with a run of 60 frames from pass1.kss.
class ChartExports : public ::testing::Test {
 protected:
  void SetUp() override {
    log = sample::generate({.seed = 3, .telemetryFrames = 60});
    test::writeFile(dir.file("pass1.kss"), log.bytes);
    form.show();
    form.openFiles(QStringList{q(dir.file("pass1.kss"))});
    chart = form.MSChart1;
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
  Form1 form{state, Form1Seams{&openDialog, &boxes, nullptr, q(dir.file("conf.ini")), nullptr}};
  FieldChart* chart = nullptr;
};

// The frames in view, as the whole run's CSV writes them, named after their numbers.
TEST_F(ChartExports, CsvOfTheShownFramesHoldsExactlyTheRowsInView) {
  form.WriteCSVFile->trigger();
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
    form.WriteCSVFileShown->trigger();
    EXPECT_EQ(form.Text4->text(), q(dir.file(name)) + " has been written") << c.name << " " << from << ".." << to;
    EXPECT_TRUE(test::readFile(dir.file(name)) == csvOf(c.first, c.last)) << c.name;
  }
  EXPECT_EQ(form.WriteCSVFileShown->objectName(), "WriteCSVFileShown");
  EXPECT_EQ(form.WriteCSVFileShown->text(), "Write CSV File (shown frames)");
}

TEST_F(ChartExports, ShownFramesOfNoRunOrAnEmptyOne) {
  DecodingState fresh;
  Form1 empty(fresh, Form1Seams{&openDialog, &boxes, nullptr, q(dir.file("conf.ini")), nullptr});
  empty.WriteCSVFileShown->trigger();
  EXPECT_EQ(empty.Text4->text(), "no input file");
  test::writeFile(dir.file("none.kss"), std::string_view("no frames"));
  empty.openFiles(QStringList{q(dir.file("none.kss"))});
  empty.WriteCSVFileShown->trigger();
  EXPECT_EQ(empty.Text4->text(), "the chart shows no frames");
  EXPECT_FALSE(std::filesystem::exists(dir.file("none_1-0.csv")));
}

}  // namespace
}  // namespace velmora4
