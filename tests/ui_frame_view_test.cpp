// SPDX-License-Identifier: GPL-3.0-or-later
// The frame view as a user meets it: it follows the shown record, tells what each byte is for,
// marks the bytes of the value box pointed at, and shows the frames the decoder passed over,
// kept from the decoding itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "report/frame_dump.h"
#include "run/batch.h"
#include "tests/test_support.h"
#include "tests/ui_fakes.h"
#include "tests/window_driver.h"
#include "tools/sample_log.h"
#include "ui/commands/window_output.h"
#include "ui/window/form1.h"

namespace velmora4 {
namespace {

// The hex lines `velmora4-decode --hexdump` prints for these bytes, as one text.
QString dumped(std::span<const std::uint8_t> bytes) {
  std::ostringstream out;
  writeHexLines(out, bytes);
  return QString::fromStdString(out.str());
}

class FrameViewWindow : public ::testing::Test {
 protected:
  FrameViewWindow() : form(state, {&dialog, &boxes}), window(form) {}

  // Opens the log as File > Open does, and decodes it with the core alone for comparison.
  void open(const std::string& path) {
    dialog.choose({QString::fromStdString(path)});
    window.open();
    core = decodeRun(alone, {path});
  }
  [[nodiscard]] QString shownLines() const { return window.frameLines().join(QLatin1Char('\n')) + QLatin1Char('\n'); }

  test::TempDir dir;
  DecodingState state;
  test::FakeOpenDialog dialog;
  test::FakeMessageBoxes boxes;
  Form1 form;
  test::WindowDriver window;
  DecodingState alone;
  RunOutcome core;
};

TEST_F(FrameViewWindow, FollowsTheShownRecordAndTellsWhatEachByteIsFor) {
  const std::string path = dir.file("pass.kss");
  test::writeFile(path, sample::generate({.seed = 5, .telemetryFrames = 12}).bytes);
  open(path);
  EXPECT_FALSE(window.frameViewShown());
  window.openFrameView();
  EXPECT_TRUE(window.frameViewShown());
  EXPECT_EQ(shownLines(), dumped(alone.RecordTable.frame(1)));

  window.scrollTo(7);
  EXPECT_TRUE(window.frameTitle().startsWith("record 7: ")) << window.frameTitle().toStdString();
  EXPECT_EQ(shownLines(), dumped(alone.RecordTable.frame(7)));
  window.pressOnScrollBar(Qt::Key_End);
  EXPECT_EQ(shownLines(), dumped(alone.RecordTable.frame(12)));

  const auto frame = alone.RecordTable.frame(12);
  const std::string separator = decimalSeparator();
  window.pointAtFrameByte(13);  // the second byte of battery 1's word
  EXPECT_EQ(window.frameReadout().toStdString(), fieldSteps(frame, 0, separator));
  EXPECT_EQ(window.frameMarked(), (std::vector<int>{12, 13}));
  window.pointAtFrameByte(108);  // six status bits
  EXPECT_EQ(window.frameReadout().count(QLatin1Char('\n')), 5);
  EXPECT_TRUE(window.frameReadout().startsWith("ReacWheel Stat X: byte 108 = "));
  window.pointAtFrameByte(10);
  EXPECT_EQ(window.frameReadout(), "byte 10: read by no field");

  window.pointAtValue(17);
  EXPECT_EQ(window.frameMarked(), (std::vector<int>{60, 61, 62, 63}));
  EXPECT_EQ(window.frameReadout().toStdString(), fieldSteps(frame, 17, separator));
  window.pointOffValue(17);
  EXPECT_TRUE(window.frameMarked().empty());

  window.closeFrameView();
  window.doubleClickValue(4);
  EXPECT_TRUE(window.frameViewShown());
  EXPECT_EQ(window.frameMarked(), (std::vector<int>{20, 21}));
  window.pressInFrameView(Qt::Key_Escape);  // closes it, as a dialog
  EXPECT_FALSE(window.frameViewShown());
}

// A value of many digits is explained in the view's own width: it never widens past the screen.
TEST_F(FrameViewWindow, AHugeValueLeavesTheViewItsWidth) {
  sample::RawTelemetry raw;
  raw.reading(Field::MagneticFieldY) = 7.5e31;
  test::Bytes log;
  sample::appendFrame(log, sample::telemetryFrame(raw));
  test::writeFile(dir.file("huge.kss"), log);
  open(dir.file("huge.kss"));
  window.openFrameView();
  auto* view = form.findChild<QWidget*>(QStringLiteral("FrameView"));
  ASSERT_NE(view, nullptr);
  view->adjustSize();
  const int width = view->width();
  window.pointAtValue(static_cast<int>(fieldIndex(Field::MagneticFieldY)));
  ASSERT_GT(window.frameReadout().size(), 40);
  view->adjustSize();
  EXPECT_EQ(view->width(), width);
}

// The passed-over frames come from the decoding: the log may be gone when one is chosen.
TEST_F(FrameViewWindow, APassedOverFrameIsListedAndShownWithoutReadingTheLogAgain) {
  const std::string path = dir.file("damaged.kss");
  const test::Bytes good = sample::generate({.seed = 6, .telemetryFrames = 4}).bytes;
  test::writeFile(path, test::concat({test::bytes({'x', 'y', 'z'}), good, test::kissFrame(test::bytes({0x00, 0x41})),
                                      test::bytes({0xC0, 0x00, 0x51, 0x5A})}));
  open(path);
  const std::uint64_t shortAt = 3 + good.size();
  const std::uint64_t cutAt = shortAt + 4;
  window.openFrameView();
  EXPECT_EQ(window.frameList(),
            (QStringList{"Record 1 (shown)", "damaged.kss:0: 3 bytes of noise before the first FEND",
                         QStringLiteral("damaged.kss:%1: short frame").arg(shortAt),
                         QStringLiteral("damaged.kss:%1: frame cut off by the end of the file").arg(cutAt)}));

  std::filesystem::remove(path);
  window.pickInFrameList(2);
  EXPECT_EQ(window.frameTitle(), QStringLiteral("damaged.kss:%1: short frame \u2014 2 bytes").arg(shortAt));
  EXPECT_EQ(shownLines(), dumped(test::bytes({0x00, 0x41})));
  window.pickInFrameList(3);
  EXPECT_EQ(shownLines(), dumped(test::bytes({0x00, 0x51, 0x5A})));
  window.pickInFrameList(1);
  EXPECT_EQ(shownLines(), dumped(test::bytes({'x', 'y', 'z'})));

  // Another record shown brings the view back to it.
  window.scrollTo(3);
  EXPECT_TRUE(window.frameTitle().startsWith("record 3: "));
  EXPECT_EQ(shownLines(), dumped(alone.RecordTable.frame(3)));
}

}  // namespace
}  // namespace velmora4
