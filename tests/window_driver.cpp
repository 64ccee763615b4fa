// SPDX-License-Identifier: GPL-3.0-or-later
// The window driver: each control looked up once, by its name in the layout.
#include "tests/window_driver.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QWheelEvent>

#include "ui/chart/field_chart.h"
#include "ui/window/frame_view.h"
#include "ui/window/passes_view.h"

namespace velmora4::test {
namespace {

// Only a key press is sent, with no release and no modifiers, and it goes straight to the given
// widget instead of through focus handling; sendEvent delivers it before this returns.
void press(QWidget* on, int key) {
  QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(on, &event);
}

// Maps a field index to an array slot and throws std::out_of_range for anything outside 0 to
// kFieldCount - 1, so -1 or kFieldCount make every per-field accessor fail loudly instead of
// indexing past the arrays.
std::size_t row(int field) {
  if (field < 0 || field >= kFieldCount) throw std::out_of_range("no field " + std::to_string(field));
  return static_cast<std::size_t>(field);
}

}  // namespace

// Each initializer calls widget<T>, which throws std::logic_error when no child of that name and
// type exists, so a driver exists only when every named control was found; widget() reads form_,
// the first declared member, so it is bound before any lookup runs.
WindowDriver::WindowDriver(Form1& form)
    : form_(form),
      status_(widget<QLineEdit>(QStringLiteral("Text4"))),
      counter_(widget<QLineEdit>(QStringLiteral("Text2"))),
      header_(widget<QLabel>(QStringLiteral("Label1"))),
      scrollBar_(widget<QScrollBar>(QStringLiteral("HScroll1"))),
      // The chart is found as the chart view it is.
      chart_(dynamic_cast<FieldChart*>(widget<QWidget>(QStringLiteral("MSChart1")))),
      chartFrame_(widget<QGroupBox>(QStringLiteral("Frame1"))),
      statistics_(widget<QLabel>(QStringLiteral("ChartStatistics"))),
      bars_(widget<QCheckBox>(QStringLiteral("Check1"))),
      screenshot_(widget<QPushButton>(QStringLiteral("Command1"))),
      files_(widget<QListWidget>(QStringLiteral("List3"))),
      frameView_(widget<FrameView>(QStringLiteral("FrameView"))),
      passesView_(widget<PassesView>(QStringLiteral("PassesView"))) {
  // The lookup above finds the control as a plain QWidget; a null here means a control named
  // MSChart1 exists but is not a FieldChart.
  if (!chart_) throw std::logic_error("MSChart1 is no field chart");
  // Row names are the base name plus the index, so row 3 looks up "Option1_3", "Text1_3" and
  // "Label2_3".
  for (std::size_t i = 0; i < captions_.size(); ++i) {
    const QString n = QString::number(i);
    captions_[i] = widget<QRadioButton>(QStringLiteral("Option1_") + n);
    values_[i] = widget<QLineEdit>(QStringLiteral("Text1_") + n);
    units_[i] = widget<QLabel>(QStringLiteral("Label2_") + n);
  }
}

QString WindowDriver::status() const { return status_->text(); }
QString WindowDriver::statusTip() const { return status_->toolTip(); }

// The badge is looked up by name on each call; a hidden badge and a shown badge with no text both
// come back empty.
QString WindowDriver::alarmBadge() const {
  const auto* badge = widget<QLabel>(QStringLiteral("AlarmBadge"));
  return badge->isHidden() ? QString() : badge->text();
}

// As drawn: left of its figure, inside its rounded end.
QColor WindowDriver::alarmBadgeColour() const {
  // grab() paints the label into an image at its current size, so this is the colour actually
  // drawn, not a palette entry.
  auto* badge = widget<QLabel>(QStringLiteral("AlarmBadge"));
  return badge->grab().toImage().pixelColor(3, badge->height() / 2);
}

QString WindowDriver::counter() const { return counter_->text(); }
QString WindowDriver::header() const { return header_->text(); }
QString WindowDriver::value(int field) const { return values_[row(field)]->text(); }
// The Base role is the background a line edit fills its box with, read from the palette rather
// than from a painted image.
QColor WindowDriver::valueColour(int field) const { return values_[row(field)]->palette().color(QPalette::Base); }
QString WindowDriver::valueTip(int field) const { return values_[row(field)]->toolTip(); }
QString WindowDriver::caption(int field) const { return captions_[row(field)]->text(); }
QString WindowDriver::unit(int field) const { return units_[row(field)]->text(); }

// Returns the lowest-numbered checked caption, so if several are checked only the first is
// reported.
int WindowDriver::selectedField() const {
  for (int i = 0; i < kFieldCount; ++i) {
    if (captions_[row(i)]->isChecked()) return i;
  }
  return -1;
}

// Names come in list order, row 0 first.
QStringList WindowDriver::files() const {
  QStringList names;
  for (int i = 0; i < files_->count(); ++i) names.push_back(files_->item(i)->text());
  return names;
}

// Each call adds one more connection and earlier watchers stay; QLineEdit emits textChanged for
// setText as well as typing, and status_ as the context drops the connection when the line edit is
// destroyed.
void WindowDriver::watchStatus(std::function<void(const QString&)> shown) {
  QObject::connect(status_, &QLineEdit::textChanged, status_, std::move(shown));
}

// QScrollBar clamps the value into minimum..maximum, so a position past either end lands on that
// end.
void WindowDriver::scrollTo(int position) { scrollBar_->setValue(position); }
int WindowDriver::position() const { return scrollBar_->value(); }
int WindowDriver::firstPosition() const { return scrollBar_->minimum(); }
int WindowDriver::lastPosition() const { return scrollBar_->maximum(); }
bool WindowDriver::scrollEnabled() const { return scrollBar_->isEnabled(); }
// The key goes to the scroll bar itself, whether or not it has the focus.
void WindowDriver::pressOnScrollBar(int key) { press(scrollBar_, key); }

// The group box's title is the caption shown above the chart.
QString WindowDriver::chartTitle() const { return chartFrame_->title(); }
// The whole line; the label may show it cut to its room.
QString WindowDriver::chartStatistics() const { return statistics_->toolTip(); }

// The window writes the line in its answer to the chart's view change; the driver times that
// answer, whatever else it does.
void WindowDriver::watchStatistics(std::function<void(const QString&, qint64)> written) {
  // The chart's previous callback is captured by copy and wrapped. Calling this twice nests the
  // wrappers, so the outer timing includes the inner watcher's callback. The lambda keeps `this`,
  // so the driver must outlive any later view change.
  chart_->onViewChanged = [this, answer = chart_->onViewChanged, written = std::move(written)] {
    QElapsedTimer t;
    t.start();
    if (answer) answer();
    // The time is taken before `written` runs, so the test's own callback is not counted; with no
    // previous callback it measures nearly nothing.
    const qint64 took = t.nsecsElapsed();
    written(statistics_->toolTip(), took);  // the whole line
  };
}
void WindowDriver::pressOnChart(int key) { press(chart_, key); }

// One wheel event per step, each with the standard 120 angle delta of a single notch, sent to the
// viewport where a scroll area receives wheel input; 0 steps sends nothing and -3 sends three
// events of -120.
void WindowDriver::turnWheelOnChart(int steps) {
  QWidget* viewport = chart_->viewport();
  const QPointF at = QRectF(viewport->rect()).center();
  for (int i = 0; i < std::abs(steps); ++i) {
    QWheelEvent wheel(at, viewport->mapToGlobal(at), {}, QPoint(0, steps > 0 ? 120 : -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
  }
}
// click() goes through the button's own press, release and clicked path synchronously, with no
// keyboard modifiers.
void WindowDriver::clickCaption(int field) { captions_[row(field)]->click(); }

// As a mouse does it, with Ctrl held: the button clicks on its release.
void WindowDriver::ctrlClickCaption(int field) {
  // The press reports LeftButton as held and the release reports no button held, matching the
  // mouse state a real click leaves.
  QAbstractButton* button = captions_[row(field)];
  const QPointF at(6, button->height() / 2.0);  // on the round mark: a short caption ends before the middle
  for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, at, button->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::ControlModifier);
    QApplication::sendEvent(button, &event);
  }
}

// With clicks == 2 the sequence is press, release, double-click, release, the order Qt produces
// for a real double click; any other count, 0 or 3 included, gives one single click.
void WindowDriver::clickValue(int field, Qt::KeyboardModifiers keys, int clicks) {
  QLineEdit* box = values_[row(field)];
  const QPointF at = QRectF(box->rect()).center();
  std::vector<QEvent::Type> types{QEvent::MouseButtonPress, QEvent::MouseButtonRelease};
  if (clicks == 2) types.insert(types.end(), {QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease});
  for (const QEvent::Type type : types) {
    QMouseEvent event(type, at, box->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, keys);
    QApplication::sendEvent(box, &event);
  }
}

// The box is modal: it is answered from inside its own event loop.
QString WindowDriver::goTo(const QString& entry) {
  // `problem` and `asked` are written by the timer lambda while choose() is still inside the
  // dialog's event loop.
  QString problem;
  bool asked = false;
  QTimer answer;  // gone with this call, should no box come
  answer.setSingleShot(true);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    // The timer is single-shot, so if some other modal widget is active when it fires, nothing is
    // tried again and `asked` stays false.
    if (!box || box->objectName() != QLatin1String("GoTo")) return;
    asked = true;
    box->findChild<QLineEdit*>(QStringLiteral("GoToEntry"))->setText(entry);
    box->findChild<QPushButton*>(QStringLiteral("GoToOk"))->click();
    // A box still visible after OK refused the entry; its problem label is read and the box is
    // rejected so its exec returns and choose() can finish. An accepted box leaves `problem`
    // empty.
    if (box->isVisible()) {
      problem = box->findChild<QLabel*>(QStringLiteral("GoToProblem"))->text();
      box->reject();
    }
  });
  answer.start(0);
  choose(QStringLiteral("MenuViewGoTo"));
  // Reached when no event loop ran while the menu command executed, or the active modal box was
  // not GoTo.
  if (!asked) throw std::logic_error("Go To asked nothing");
  return problem;
}

// Fields are visited in ascending order, so the result is sorted.
std::vector<int> WindowDriver::chartedFields() const {
  std::vector<int> on;
  for (int f = 0; f < kFieldCount; ++f) {
    if (captions_[row(f)]->isChecked()) on.push_back(f);
  }
  return on;
}

bool WindowDriver::bars() const { return bars_->isChecked(); }
void WindowDriver::setBars(bool on) {
  // click() is used rather than setChecked() so the clicked signal fires as it would for a user,
  // and only when the state has to change.
  if (bars_->isChecked() != on) bars_->click();
}
bool WindowDriver::barsSwitchShown() const { return !bars_->isHidden(); }

// A command name that matches no QAction throws from widget() before anything is triggered.
void WindowDriver::choose(const QString& command) { widget<QAction>(command)->trigger(); }
bool WindowDriver::enabled(const QString& command) const { return widget<QAction>(command)->isEnabled(); }
QString WindowDriver::commandText(const QString& command) const { return widget<QAction>(command)->text(); }

bool WindowDriver::cancelShown() const { return !widget<QAbstractButton>(QStringLiteral("CancelLongWork"))->isHidden(); }

// Throws instead of clicking a hidden button.
void WindowDriver::cancel() {
  if (!cancelShown()) throw std::logic_error("no long work runs: the window shows no Cancel button");
  widget<QAbstractButton>(QStringLiteral("CancelLongWork"))->click();
}

// Only the double-click event is sent, with no press or release before it, unlike
// clickValue(field, keys, 2).
void WindowDriver::doubleClickValue(int field) {
  QLineEdit* box = values_[row(field)];
  const QPoint at = box->rect().center();
  QMouseEvent press(QEvent::MouseButtonDblClick, QPointF(at), box->mapToGlobal(QPointF(at)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(box, &press);
}

void WindowDriver::closeFrameView() { frameView_->close(); }

namespace {
// To the control with the focus in that window, from which an unused key goes on to the window.
void pressIn(QWidget* window, int key) { press(window->focusWidget() ? window->focusWidget() : window, key); }
}  // namespace

void WindowDriver::pressInFrameView(int key) { pressIn(frameView_, key); }
void WindowDriver::pressInPasses(int key) { pressIn(passesView_, key); }
// frameGeometry() includes the title bar and borders, unlike geometry().
QRect WindowDriver::passesFrame() const { return passesView_->frameGeometry(); }

// Hidden controls are left out, so only visible ones can overlap.
QStringList WindowDriver::bottomRowOverlaps() const {
  std::vector<std::pair<QString, QRect>> shown;
  for (const char* name : {"Command1", "Text4", "CancelLongWork", "AlarmBadge", "HScroll1"}) {
    const auto* control = widget<QWidget>(QString::fromLatin1(name));
    if (!control->isHidden()) shown.emplace_back(QString::fromLatin1(name), control->geometry());
  }
  const QRect box = counter_->geometry();
  // The counter's text rectangle is measured as right-aligned in its box: with the box at x 300
  // and width 100 (right() 399) and text 60 wide, it spans x 339 to 398.
  const int text = counter_->fontMetrics().horizontalAdvance(counter_->text());
  shown.emplace_back(QStringLiteral("counter text"), QRect(box.right() - text, box.top(), text, box.height()));
  QStringList overlaps;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    for (std::size_t j = i + 1; j < shown.size(); ++j) {
      // Each pair is tested once (i < j) and named in list order, for example "Text4/HScroll1".
      if (shown[i].second.intersects(shown[j].second)) overlaps.push_back(shown[i].first + '/' + shown[j].first);
    }
  }
  return overlaps;
}
bool WindowDriver::frameViewShown() const { return frameView_->isVisible(); }
bool WindowDriver::passesShown() const { return passesView_->isVisible(); }
QStringList WindowDriver::passLines() const { return passesView_->lines(); }
void WindowDriver::choosePass(int row) { passesView_->choose(row); }
QString WindowDriver::frameTitle() const { return frameView_->title(); }
QStringList WindowDriver::frameLines() const { return frameView_->lines(); }
QString WindowDriver::frameReadout() const { return frameView_->readout(); }
std::vector<int> WindowDriver::frameMarked() const { return frameView_->highlighted(); }
QStringList WindowDriver::frameList() const { return frameView_->listed(); }
void WindowDriver::pickInFrameList(int row) { frameView_->choose(row); }

// bytePoint() gives a position used inside the FrameBytes widget; a null point, (0,0), is taken to
// mean the byte is not shown.
void WindowDriver::pointAtFrameByte(int position) {
  auto* bytes = frameView_->findChild<QWidget*>(QStringLiteral("FrameBytes"));
  const QPoint at = frameView_->bytePoint(position);
  if (!bytes || at.isNull()) throw std::logic_error("the frame view shows no byte " + std::to_string(position));
  // A plain move with no button held, as when the pointer hovers over the byte.
  QMouseEvent move(QEvent::MouseMove, QPointF(at), bytes->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(bytes, &move);
}

void WindowDriver::pointAtValue(int field) {
  // The same point (1,1) serves as local, window and screen position, and no earlier leave is
  // sent.
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QApplication::sendEvent(values_[row(field)], &enter);
}

void WindowDriver::pointOffValue(int field) {
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(values_[row(field)], &leave);
}

void WindowDriver::screenshot() { screenshot_->click(); }
bool WindowDriver::screenshotEnabled() const { return screenshot_->isEnabled(); }
bool WindowDriver::screenshotButtonShown() const { return !screenshot_->isHidden(); }

// Returns the first top-level widget that is a Form1, or null when there is none.
Form1* mainWindow() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* form = dynamic_cast<Form1*>(w)) return form;
  }
  return nullptr;
}

// The single-shot timer fires 20 seconds after construction and makes the running event loop
// return 99; destroying the watchdog destroys the timer, which stops it.
ExitWatchdog::ExitWatchdog() {
  timer_.setSingleShot(true);
  QObject::connect(&timer_, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  timer_.start(20000);
}

}  // namespace velmora4::test
