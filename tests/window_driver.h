// SPDX-License-Identifier: GPL-3.0-or-later
// Drives the main window as a user meets it: what the field rows, the record view, the chart
// and the status line show, and what a user does with them (clicks, scrolling, keys, menu
// commands). It finds the controls by their object names, never through Form1's members, so the
// tests stay true to what is on the screen while the window's insides change.
#pragma once

#include <QColor>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>
#include <stdexcept>

#include "decoder/record_table.h"
#include "ui/window/form1.h"

class QAbstractButton;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QScrollBar;

namespace velmora4 {
class FieldChart;
class FrameView;
class PassesView;
}

namespace velmora4::test {

class WindowDriver {
 public:
  // Throws when a control the driver needs is not in the window.
  explicit WindowDriver(Form1& form);
  WindowDriver(const WindowDriver&) = delete;
  WindowDriver& operator=(const WindowDriver&) = delete;

  // The record view.
  [[nodiscard]] QString status() const;   // the status line
  [[nodiscard]] QString statusTip() const;  // its tooltip
  // The badge beside the counter: its figure (empty while it is hidden) and its colour.
  [[nodiscard]] QString alarmBadge() const;
  [[nodiscard]] QColor alarmBadgeColour() const;
  [[nodiscard]] QString counter() const;  // "#3 / 12"
  [[nodiscard]] QString header() const;   // the shown record's header line
  [[nodiscard]] QString value(int field) const;
  [[nodiscard]] QColor valueColour(int field) const;
  [[nodiscard]] QString valueTip(int field) const;
  [[nodiscard]] QString caption(int field) const;
  [[nodiscard]] QString unit(int field) const;
  // The field whose caption is chosen; -1 when none is.
  [[nodiscard]] int selectedField() const;
  // The files of the run, in the order they are decoded.
  [[nodiscard]] QStringList files() const;
  // Calls back with each text the status line shows, as it shows it.
  void watchStatus(std::function<void(const QString&)> shown);

  // The scroll bar under the record view.
  void scrollTo(int position);
  [[nodiscard]] int position() const;
  [[nodiscard]] int firstPosition() const;
  [[nodiscard]] int lastPosition() const;
  [[nodiscard]] bool scrollEnabled() const;
  void pressOnScrollBar(int key);

  // The chart of the chosen field, its frame's caption and the figures on its top line.
  [[nodiscard]] FieldChart& chart() const { return *chart_; }
  [[nodiscard]] QString chartTitle() const;
  [[nodiscard]] QString chartStatistics() const;
  // Calls back after each change of the chart's view with the statistics line the window wrote
  // for it and the nanoseconds the writing took: the line's own cost, apart from the drawing.
  void watchStatistics(std::function<void(const QString& text, qint64 nanoseconds)> written);
  void pressOnChart(int key);
  // Turns the mouse wheel over the middle of the chart: a step up (positive) zooms in.
  void turnWheelOnChart(int steps);
  void clickCaption(int field);
  void ctrlClickCaption(int field);
  // A click on a value box as a mouse makes it (two: a double click, press and release each).
  void clickValue(int field, Qt::KeyboardModifiers keys = Qt::NoModifier, int clicks = 1);
  // View > Go To… with this entry typed and OK pressed: the problem the box shows, after which it
  // is cancelled; empty when it went to a record.
  QString goTo(const QString& entry);
  // The fields whose captions are on, in field order.
  [[nodiscard]] std::vector<int> chartedFields() const;
  // The "B" switch: bars, else a line, from the next fill of the chart.
  [[nodiscard]] bool bars() const;
  void setBars(bool on);
  [[nodiscard]] bool barsSwitchShown() const;

  // Commands, by the names of their menu items (or of the chart's context menu items).
  void choose(const QString& command);
  [[nodiscard]] bool enabled(const QString& command) const;
  [[nodiscard]] QString commandText(const QString& command) const;
  void open() { choose(QStringLiteral("MenuFileOpen")); }
  void connect() { choose(QStringLiteral("MenuFileConnect")); }  // or Disconnect
  void exit() { choose(QStringLiteral("MenuFileExit")); }
  void exportCsv() { choose(QStringLiteral("WriteCSVFile")); }
  void exportShownCsv() { choose(QStringLiteral("WriteCSVFileShown")); }
  void writeReport() { choose(QStringLiteral("WriteTLMFile")); }
  void info() { choose(QStringLiteral("MnuInfo")); }
  void saveChartAs() { choose(QStringLiteral("SaveChartAs")); }
  void switchTimeAxis() { choose(QStringLiteral("TimeAxis")); }
  // The Cancel button of long work (a long export), there only while it runs.
  [[nodiscard]] bool cancelShown() const;
  void cancel();  // throws when it is not there to click
  // The frame view: View > Frame, or a double click on a value box, opens it.
  void openFrameView() { choose(QStringLiteral("MenuViewFrame")); }
  void doubleClickValue(int field);
  void closeFrameView();
  // A key pressed in the frame view or the passes window, where the focus is in it.
  void pressInFrameView(int key);
  void pressInPasses(int key);
  [[nodiscard]] bool frameViewShown() const;
  [[nodiscard]] QString frameTitle() const;
  [[nodiscard]] QStringList frameLines() const;   // the bytes in hex, 16 to a line
  [[nodiscard]] QString frameReadout() const;     // what the view tells of the byte pointed at
  [[nodiscard]] std::vector<int> frameMarked() const;  // the positions it marks
  [[nodiscard]] QStringList frameList() const;    // the shown record, then the passed-over frames
  void pickInFrameList(int row);
  // The pointer over the byte at `position` of the frame view, or over (-1: off) a value box.
  void pointAtFrameByte(int position);
  void pointAtValue(int field);
  void pointOffValue(int field);

  // The controls of the bottom row that cover one another, as "A/B" pairs of their names, among
  // those shown: the "S" button, the status line, the Cancel button, the alarm badge, the
  // counter's text (right-aligned in its box) and the scroll bar.
  [[nodiscard]] QStringList bottomRowOverlaps() const;

  // View > Passes: the run's passes, a line per pass after the header, cells apart by "|";
  // a click on a pass's row.
  void openPasses() { choose(QStringLiteral("MenuViewPasses")); }
  [[nodiscard]] bool passesShown() const;
  [[nodiscard]] QRect passesFrame() const;  // on the screen, title bar and borders too
  [[nodiscard]] QStringList passLines() const;
  void choosePass(int row);

  // The "S" button.
  void screenshot();
  [[nodiscard]] bool screenshotEnabled() const;
  [[nodiscard]] bool screenshotButtonShown() const;

  // Any control or menu item by its object name: for checks of the layout itself, and the few
  // things no user action reaches.
  template <typename T>
  [[nodiscard]] T* widget(const QString& name) const {
    T* found = form_.findChild<T*>(name);
    if (!found) throw std::logic_error("the window has no control named " + name.toStdString());
    return found;
  }

 private:
  Form1& form_;
  std::array<QAbstractButton*, kFieldCount> captions_{};
  std::array<QLineEdit*, kFieldCount> values_{};
  std::array<QLabel*, kFieldCount> units_{};
  QLineEdit* status_;
  QLineEdit* counter_;
  QLabel* header_;
  QScrollBar* scrollBar_;
  FieldChart* chart_;
  QGroupBox* chartFrame_;
  QLabel* statistics_;
  QCheckBox* bars_;
  QAbstractButton* screenshot_;
  QListWidget* files_;
  FrameView* frameView_;
  PassesView* passesView_;
};

// The main window of a program started with runDesktop(), while it has one.
[[nodiscard]] Form1* mainWindow();

// While it lives, a program that would not end turns into a failure (exit status 99) instead
// of a hang. Timers of the test take it as their context: one still pending when the test ends
// is dropped, instead of acting on the window of a later test.
class ExitWatchdog {
 public:
  ExitWatchdog();
  [[nodiscard]] QObject* context() { return &timer_; }
  ExitWatchdog(const ExitWatchdog&) = delete;
  ExitWatchdog& operator=(const ExitWatchdog&) = delete;

 private:
  QTimer timer_;
};

}  // namespace velmora4::test
