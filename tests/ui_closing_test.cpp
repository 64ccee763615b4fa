// SPDX-License-Identifier: GPL-3.0-or-later
// Closing the window, or File > Exit, ends the program at once in every state: while the logs
// named at start-up are decoded, while File > Open decodes, and with the open dialog up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include "tests/test_support.h"
#include "tests/ui_fakes.h"
#include "tests/window_driver.h"
#include "tools/sample_log.h"
#include "ui/window/desktop_start.h"

namespace velmora4 {
namespace {

// Answers the open dialog by asking the window to close, as a user would with the dialog up,
// then answers with what the user had chosen.
class ClosingDialog final : public OpenFileDialog {
 public:
  OpenDialogAnswer chooseFiles(QWidget* parent, const QStringList&, const QString&, bool) override {
    parent->close();
    return {OpenDialogAnswer::Outcome::Chosen, QStringLiteral("/dev/zero")};
  }
};

enum class Ending { CloseBox, Exit, CloseWithTheOpenDialogUp };

struct Case {
  const char* name;
  Ending ending;
  bool startUpDecode;  // the endless input named at start-up, else chosen with File > Open
};

class Closing : public ::testing::TestWithParam<Case> {};

TEST_P(Closing, EndsTheProgramWhateverRuns) {
  const Case c = GetParam();
  test::TempDir dir;
  test::writeFile(dir.file("a.kss"), sample::generate({.seed = 1, .telemetryFrames = 3}).bytes);
  DecodingState state;
  test::FakeOpenDialog chosen;
  ClosingDialog closing;
  OpenFileDialog* dialog = &chosen;
  if (c.ending == Ending::CloseWithTheOpenDialogUp) {
    dialog = &closing;
  } else if (!c.startUpDecode) {
    chosen.choose({QStringLiteral("/dev/zero")});
  }
  test::ExitWatchdog watchdog;

  QTimer::singleShot(0, watchdog.context(), [&] {
    Form1* form = test::mainWindow();
    ASSERT_NE(form, nullptr);
    if (!c.startUpDecode) test::WindowDriver(*form).open();
  });
  QTimer::singleShot(300, watchdog.context(), [&] {
    Form1* form = test::mainWindow();
    ASSERT_NE(form, nullptr);
    if (c.ending == Ending::Exit) {
      test::WindowDriver(*form).exit();
    } else if (c.ending == Ending::CloseBox) {
      form->close();
    }
  });
  std::vector<std::string> files{c.startUpDecode ? "/dev/zero" : dir.file("a.kss")};
  EXPECT_EQ(runDesktop(state, files, {dialog, nullptr, nullptr, QString::fromStdString(dir.file("conf.ini"))}), 0);
  EXPECT_EQ(test::mainWindow(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Window, Closing,
    ::testing::Values(Case{"CloseBoxDuringStartUpDecode", Ending::CloseBox, true},
                      Case{"ExitDuringStartUpDecode", Ending::Exit, true},
                      Case{"CloseBoxDuringOpenDecode", Ending::CloseBox, false},
                      Case{"ExitDuringOpenDecode", Ending::Exit, false},
                      Case{"CloseWithTheOpenDialogUp", Ending::CloseWithTheOpenDialogUp, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmora4
