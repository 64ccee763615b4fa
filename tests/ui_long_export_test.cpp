// SPDX-License-Identifier: GPL-3.0-or-later
// A long export in the window: the status line tells how far it has come while nothing else can
// start, and Cancel, Esc or closing the window stop it without a trace: no file, an earlier file
// byte for byte as it was, no interim copy beside it or in the temporary folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "report/csv_writer.h"
#include "tests/test_support.h"
#include "tests/ui_fakes.h"
#include "tests/window_driver.h"
#include "tools/sample_log.h"
#include "ui/window/desktop_start.h"

namespace velmora4 {
namespace {

namespace fs = std::filesystem;

QString q(const std::string& s) { return QString::fromStdString(s); }

// More records than the writer takes between two progress reports: the export is long work.
constexpr std::size_t kLongRun = 10'000;
constexpr std::string_view kEarlier = "an earlier file\r\n";

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The interim copies of the safe output file go to $TMPDIR: the test's own, to see them.
class LongExport : public ::testing::Test {
 protected:
  LongExport() {
    const char* before = std::getenv("TMPDIR");
    if (before) tmpdirBefore_ = before;
    ::setenv("TMPDIR", tmp.path().c_str(), 1);
    log = sample::generate({.seed = 7, .telemetryFrames = kLongRun});
    test::writeFile(dir.file("pass.kss"), log.bytes);
  }
  ~LongExport() override {
    if (tmpdirBefore_) {
      ::setenv("TMPDIR", tmpdirBefore_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  std::unique_ptr<Form1> openedWindow() {
    auto form = std::make_unique<Form1>(state, Form1Seams{&dialog, &boxes, nullptr, q(dir.file("conf.ini"))});
    form->openFiles({q(dir.file("pass.kss"))});
    return form;
  }
  [[nodiscard]] std::string wholeCsv() const {
    std::ostringstream want;
    writeCsv(want, catalogueCaptions(), log.expected, ".");
    return want.str();
  }

  test::TempDir dir;
  test::TempDir elsewhere;
  test::TempDir tmp;
  sample::Log log;
  DecodingState state;
  test::FakeOpenDialog dialog;
  test::FakeMessageBoxes boxes;

 private:
  std::optional<std::string> tmpdirBefore_;
};

TEST_F(LongExport, TellsHowFarItHasComeWhileNothingElseCanStart) {
  auto form = openedWindow();
  test::WindowDriver window(*form);
  QStringList progress;
  bool othersEnabled = false;
  bool cancelShown = false;
  window.watchStatus([&](const QString& text) {
    if (!text.startsWith(QStringLiteral("pass.csv \u2014 "))) return;
    progress.push_back(text);
    cancelShown = cancelShown || window.cancelShown();
    for (const char* command : {"MenuFileOpen", "MenuFileConnect", "WriteCSVFile", "WriteTLMFile"}) {
      othersEnabled = othersEnabled || window.enabled(QString::fromLatin1(command));
    }
  });
  window.exportCsv();

  ASSERT_FALSE(progress.isEmpty());
  EXPECT_TRUE(progress.front().contains(QRegularExpression(QStringLiteral("^pass\\.csv \u2014 \\d+ % \u00B7 4 096 records"))))
      << progress.front().toStdString();
  EXPECT_TRUE(cancelShown);
  EXPECT_FALSE(othersEnabled);
  EXPECT_EQ(window.status(), q(dir.file("pass.csv")) + " has been written");
  EXPECT_EQ(test::readFile(dir.file("pass.csv")), wholeCsv());
  EXPECT_FALSE(window.cancelShown());
  EXPECT_TRUE(window.enabled(QStringLiteral("MenuFileOpen")));
}

enum class Stop { CancelButton, EscapeKey };
enum class Target { FileBesideTheLog, LinkToAFileElsewhere };  // the latter is written through $TMPDIR

struct Case {
  const char* name;
  Stop stop;
  Target target;
};

class CancelledExport : public LongExport, public ::testing::WithParamInterface<Case> {};

TEST_P(CancelledExport, LeavesTheEarlierFileAsItWasAndNoInterimCopy) {
  const Case c = GetParam();
  const std::string earlier = c.target == Target::FileBesideTheLog ? dir.file("pass.csv") : elsewhere.file("kept.csv");
  test::writeFile(earlier, kEarlier);
  if (c.target == Target::LinkToAFileElsewhere) fs::create_symlink(earlier, dir.file("pass.csv"));
  auto form = openedWindow();
  test::WindowDriver window(*form);
  int progressSeen = 0;
  window.watchStatus([&](const QString& text) {
    if (!text.startsWith(QStringLiteral("pass.csv \u2014 ")) || ++progressSeen > 1) return;
    if (c.stop == Stop::CancelButton) {
      window.cancel();
    } else {
      window.pressOnChart(Qt::Key_Escape);
    }
  });
  window.exportCsv();

  EXPECT_EQ(progressSeen, 1);  // stopped part-way, at the next step
  EXPECT_EQ(window.status(), "writing " + q(dir.file("pass.csv")) + " cancelled");
  EXPECT_EQ(test::readFile(earlier), kEarlier);
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"pass.csv", "pass.kss"}));
  EXPECT_EQ(namesIn(elsewhere.path()).size(), c.target == Target::LinkToAFileElsewhere ? 1U : 0U);
  EXPECT_TRUE(namesIn(tmp.path()).empty());
  EXPECT_FALSE(window.cancelShown());

  // The window is itself again: the next export runs to its end.
  progressSeen = 2;  // and is not stopped by the watch above
  window.exportCsv();
  EXPECT_EQ(window.status(), q(dir.file("pass.csv")) + " has been written");
  EXPECT_EQ(test::readFile(earlier), wholeCsv());
}

INSTANTIATE_TEST_SUITE_P(
    , CancelledExport,
    ::testing::Values(Case{"CancelButton", Stop::CancelButton, Target::FileBesideTheLog},
                      Case{"EscapeKey", Stop::EscapeKey, Target::FileBesideTheLog},
                      Case{"CancelButtonThroughALink", Stop::CancelButton, Target::LinkToAFileElsewhere},
                      Case{"EscapeKeyThroughALink", Stop::EscapeKey, Target::LinkToAFileElsewhere}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST_F(LongExport, ClosingTheWindowEndsTheProgramAndLeavesNoFile) {
  test::ExitWatchdog watchdog;
  QTimer::singleShot(0, watchdog.context(), [&] {
    Form1* form = test::mainWindow();
    ASSERT_NE(form, nullptr);
    form->openFiles({q(dir.file("pass.kss"))});
    test::WindowDriver window(*form);
    window.watchStatus([form](const QString& text) {
      if (text.startsWith(QStringLiteral("pass.csv \u2014 "))) form->close();
    });
    window.exportCsv();
  });
  EXPECT_EQ(runDesktop(state, {}, {&dialog, nullptr, nullptr, q(dir.file("conf.ini"))}), 0);
  EXPECT_EQ(test::mainWindow(), nullptr);
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"pass.kss"}));
  EXPECT_TRUE(namesIn(tmp.path()).empty());
}

}  // namespace
}  // namespace velmora4
