// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: its layout, built from the layout table; its start-up and exit; and the
// wiring of the run controller, the record view, the field selection and the commands.
#include "ui/window/form1.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <numeric>
#include <iostream>
#include <thread>

#include "run/batch.h"
#include "run/decode_summary.h"
#include "run/file_names.h"
#include "run/run_passes.h"
#include "run/station_merge.h"
#include "decoder/field_catalogue.h"
#include "report/export_naming.h"
#include "ui/chart/chart_scale.h"
#include "ui/chart/field_chart.h"
#include "ui/chart/record_keys.h"
#include "ui/commands/chart_caption.h"
#include "ui/window/form1_layout.h"
#include "ui/window/decoding_pace.h"
#include "ui/window/frame_view.h"
#include "ui/window/passes_view.h"
#include "ui/window/go_to.h"
#include "ui/window/info_window.h"
#include "ui/window/program_icon.h"
#include "ui/window/settings_file.h"
#include "ui/window/value_box_colours.h"
#include "ui/window/view_texts.h"
#include "ui/window/window_font.h"

namespace velmora4 {
namespace {

const QStringList kFileFilters{QStringLiteral("Log Files (*.kss)"), QStringLiteral("Text Files (*.txt)"),
                               QStringLiteral("All Files (*)")};

std::vector<std::string> encodedPaths(const QStringList& paths) {
  std::vector<std::string> encoded;
  for (const QString& path : paths) encoded.push_back(QFile::encodeName(path).toStdString());
  return encoded;
}

// The bytes of the run's files together; 0 when one of them is not a regular file.
std::uint64_t knownSize(const std::vector<std::string>& paths) {
  std::uint64_t total = 0;
  for (const std::string& path : paths) {
    const QFileInfo info(QFile::decodeName(path.c_str()));
    if (!info.isFile()) return 0;
    total += static_cast<std::uint64_t>(info.size());
  }
  return total;
}

template <typename Widgets>
FieldTexts textsOf(const Widgets& widgets) {
  FieldTexts texts;
  for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = widgets[i]->text().toStdString();
  return texts;
}


const QColor kBackground(0xF0, 0xF0, 0xF0);

QRect pixels(const Twips& t, int dx = 0, int dy = 0) {
  return {twipsToPixels(t.x + dx), twipsToPixels(t.y + dy), twipsToPixels(t.width), twipsToPixels(t.height)};
}

void setBackground(QWidget* w, const QColor& colour) {
  QPalette p = w->palette();
  p.setColor(QPalette::Base, colour);
  p.setColor(QPalette::Window, colour);
  w->setPalette(p);
}

QLineEdit* readOnlyBox(QWidget* parent, const char* name, const QRect& where, bool framed) {
  auto* box = new QLineEdit(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setReadOnly(true);
  box->setFrame(framed);
  box->setGeometry(where);
  box->setTextMargins(0, 0, 0, 0);
  setBackground(box, kBackground);
  return box;
}

}  // namespace

Form1::Form1(DecodingState& state, Form1Seams seams, QWidget* parent)
    : QMainWindow(parent),
      state_(state),
      run_(state),
      ownDialog_(seams.openDialog ? nullptr : std::make_unique<QtOpenFileDialog>()),
      ownMessageBoxes_(seams.messageBoxes ? nullptr : std::make_unique<QtMessageBoxes>()),
      ownStarter_(seams.programStarter ? nullptr : std::make_unique<QtProgramStarter>()),
      ownSaveDialog_(seams.saveDialog ? nullptr : std::make_unique<QtSaveFileDialog>()),
      openDialog_(seams.openDialog ? seams.openDialog : ownDialog_.get()),
      messageBoxes_(seams.messageBoxes ? seams.messageBoxes : ownMessageBoxes_.get()),
      programStarter_(seams.programStarter ? seams.programStarter : ownStarter_.get()),
      settingsFile_(seams.settingsFile.isEmpty()
                        ? QCoreApplication::applicationDirPath() + QStringLiteral("/conf.ini")
                        : seams.settingsFile),
      limitsFile_(seams.limitsFile.isEmpty() ? QFileInfo(settingsFile_).dir().filePath(QStringLiteral("limits.ini"))
                                             : seams.limitsFile),
      limits_(seams.limits.value_or(FieldLimits{})),
      ownTncDialog_(seams.tncDialog ? nullptr : std::make_unique<QtTncDialog>()),
      tncDialog_(seams.tncDialog ? seams.tncDialog : ownTncDialog_.get()) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromLatin1(kCaption));
  setWindowIcon(programIcon());
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  setFont(windowFont(11, false));
  buildMenus();
  buildLayout();
  status_ = std::make_unique<StatusLine>(Text4);
  longWork_ = std::make_unique<LongWork>(Text4, *status_);
  boxColours_ = std::make_unique<ValueBoxColours>(Text1);
  recordView_ = std::make_unique<RecordView>(
      state_, run_, RecordView::Widgets{Text1, Label1, Text2, Text4, HScroll1, alarmBadge_, longWork_->button()},
      limits_, *boxColours_);
  longWork_->onButtonShownOrHidden = [this] { recordView_->setCounter(Text2->text()); };
  fields_ = std::make_unique<FieldSelection>(
      state_, run_, FieldSelection::Widgets{Option1, Label2, Frame1, Check1, MSChart1, chartStatistics_}, limits_,
      *boxColours_);
  fields_->onChartedChanged = [this] { rememberChartedFields(); };
  MSChart1->onViewChanged = [this] { fields_->showStatistics(); };
  frameView_ = new FrameView(this);
  passesView_ = new PassesView(this);
  passesView_->onChosen = [this](int first, int last) {
    MSChart1->showRows(first, last);
    goToRecord(first);
  };
  recordView_->onShown([this](int recordIndex) { frameView_->showRecord(state_, recordIndex); });
  std::array<QWidget*, kFieldCount> boxes{};
  std::copy(Text1.begin(), Text1.end(), boxes.begin());
  frameView_->followValueBoxes(boxes, [this](int field) {
    // The double click's first click charted the field: the chart goes back as it was.
    if (!chartedBeforeValueClick_.empty() && chartedBeforeValueClick_ != fields_->charted()) {
      fields_->chart(chartedBeforeValueClick_);
      rememberChartedFields();
    }
    chartedBeforeValueClick_.clear();
    MenuViewFrame_Click();
    frameView_->highlightField(field);
  });
  auto* keys = new RecordKeys(
      {.current = [this] { return run_.shownPosition(); },
       .count = [this] { return run_.shownCount(); },
       .screenful = [this] { return MSChart1->shownFrames().count; },
       .go = [this](int row) { goToRecord(row); },
       .settle = [this] { MSChart1->takePendingClick(); }},
      this);
  MSChart1->installEventFilter(keys);
  HScroll1->installEventFilter(keys);
  // What a command must never write over: the run's logs, and the limits file it reads.
  const auto inputs = [this] {
    std::vector<std::string> read = run_.inputs();
    read.push_back(QFile::encodeName(limitsFile_).toStdString());
    return read;
  };
  const auto tell = [this](const QString& text) { status_->show(text); };
  exports_ = std::make_unique<ExportCommands>(state_, run_, tell);
  screenshot_ = std::make_unique<ScreenshotCommand>(ScreenshotCommand::Widgets{centralWidget(), Check1, Command1},
                                                    *programStarter_, *messageBoxes_, inputs, tell);
  chartImage_ = std::make_unique<ChartImageCommand>(
      MSChart1, tell, seams.saveDialog ? *seams.saveDialog : *ownSaveDialog_, inputs);
  connect(MSChart1->saveChartAsAction(), &QAction::triggered, this, &Form1::SaveChartAs_Click);
  connect(MSChart1->timeAxisAction(), &QAction::triggered, this, &Form1::TimeAxis_Click);
  setAcceptDrops(true);  // log files dropped on the window are opened as one run
  Form_Load();
  if (!seams.limits) readLimits();
  run_.onChange([this] { applyCommands(); });  // the commands follow the run's phase
  applyCommands();
}

Form1::~Form1() {
  live_.reset();
  delete info_;
}

void Form1::buildMenus() {
  // Each command: its caption, its name, its handler.
  const auto command = [this](auto* menu, const char* caption, const char* name, void (Form1::*handler)()) {
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, handler);
    return action;
  };
  const auto submenu = [this](const char* caption, const char* name) {
    QMenu* menu = menuBar()->addMenu(QString::fromLatin1(caption));
    menu->setObjectName(QString::fromLatin1(name));
    return menu;
  };
  MnuFile = submenu("File", "MnuFile");
  MenuFileOpen = command(MnuFile, "Open", "MenuFileOpen", &Form1::MenuFileOpen_Click);
  MenuFileConnect = command(MnuFile, "Connect to TNC\u2026", "MenuFileConnect", &Form1::MenuFileConnect_Click);
  MenuFileExit = command(MnuFile, "Exit", "MenuFileExit", &Form1::MenuFileExit_Click);
  MnuSettings = submenu("TLM File", "MnuSettings");
  WriteCSVFile = command(MnuSettings, "Write CSV File", "WriteCSVFile", &Form1::WriteCSVFile_Click);
  WriteCSVFileShown = command(MnuSettings, "Write CSV File (shown frames)", "WriteCSVFileShown",
                              &Form1::WriteCSVFileShown_Click);
  WriteTLMFile = command(MnuSettings, "Write TLM File", "WriteTLMFile", &Form1::WriteTLMFile_Click);
  MnuView = submenu("View", "MnuView");
  MenuViewFrame = command(MnuView, "Frame", "MenuViewFrame", &Form1::MenuViewFrame_Click);
  MenuViewPasses = command(MnuView, "Passes", "MenuViewPasses", &Form1::MenuViewPasses_Click);
  MnuView->addSeparator();
  MenuViewGoTo = command(MnuView, "Go To\u2026", "MenuViewGoTo", &Form1::MenuViewGoTo_Click);
  MenuViewGoTo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
  // In the menu with their keys, so that users find them.
  const struct {
    const char* caption;
    const char* name;
    QKeyCombination key;
    bool forward, chartedOnly;
  } limitCommands[] = {
      {"Next Warning or Alarm", "MenuViewNextLimit", QKeyCombination(Qt::Key_F8), true, false},
      {"Previous Warning or Alarm", "MenuViewPreviousLimit", Qt::SHIFT | Qt::Key_F8, false, false},
      {"Next Warning or Alarm of a Charted Field", "MenuViewNextChartedLimit", Qt::CTRL | Qt::Key_F8, true, true},
      {"Previous Warning or Alarm of a Charted Field", "MenuViewPreviousChartedLimit", Qt::CTRL | Qt::SHIFT | Qt::Key_F8,
       false, true},
  };
  for (const auto& c : limitCommands) {
    QAction* action = MnuView->addAction(QString::fromLatin1(c.caption));
    action->setObjectName(QString::fromLatin1(c.name));
    action->setShortcut(QKeySequence(c.key));
    connect(action, &QAction::triggered, this, [this, c] { goToLimit(c.forward, c.chartedOnly); });
  }
  MnuInfo = command(menuBar(), "Info", "MnuInfo", &Form1::MnuInfo_Click);  // on the bar itself
}

void Form1::buildLayout() {
  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("client"));
  client->setAutoFillBackground(true);
  setBackground(client, kBackground);
  setBackground(this, kBackground);
  const QSize clientSize(kClientWidth, kClientHeight);
  client->setMinimumSize(clientSize);  // the layout's size, and room to grow
  setCentralWidget(client);

  for (int i = 0; i < kFieldCount; ++i) {
    const auto origin = fieldRowOrigin(i);
    const auto [x, y] = *origin;
    const auto index = QString::number(i);
    auto* option = new QRadioButton(QStringLiteral("Option1"), client);
    option->setObjectName(QStringLiteral("Option1_") + index);
    option->setGeometry(pixels(kOptionSize, x, y));
    option->setAutoExclusive(false);  // several fields may be charted; the selection keeps them
    option->installEventFilter(this);  // a Ctrl+click adds the field
    Option1[static_cast<std::size_t>(i)] = option;
    connect(option, &QRadioButton::clicked, this, [this, i] { Option1_Click(i); });

    Text1[static_cast<std::size_t>(i)] =
        readOnlyBox(client, ("Text1_" + std::to_string(i)).c_str(), pixels(kValueBoxSize, x, y), true);
    Text1[static_cast<std::size_t>(i)]->installEventFilter(this);  // a click charts the field

    auto* unit = new QLabel(client);
    unit->setObjectName(QStringLiteral("Label2_") + index);
    unit->setGeometry(pixels(kUnitLabelSize, x, y));
    Label2[static_cast<std::size_t>(i)] = unit;
  }

  Label1 = new QLabel(client);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setGeometry(pixels(kLabel1));
  Label1->setFont(windowFont(13, true));

  Frame1 = new QGroupBox(client);
  Frame1->setObjectName(QStringLiteral("Frame1"));
  Frame1->setGeometry(pixels(kFrame1));
  Frame1->setFont(windowFont(13, true));
  // The caption sits on the frame's top line, above the chart, as the layout draws it; the
  // style's own group box would push the line down behind the chart once a caption is set.
  Frame1->setStyleSheet(QStringLiteral(
      "QGroupBox { border: 1px solid #a0a0a0; margin-top: 7px; }"
      "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 6px;"
      " padding: 0px 2px; background-color: #f0f0f0; }"));
  MSChart1 = new FieldChart(Frame1);
  MSChart1->setObjectName(QStringLiteral("MSChart1"));
  MSChart1->setGeometry(pixels(kChartInFrame));
  MSChart1->setToolTip(QStringLiteral("graphical value"));
  MSChart1->onRowClicked = [this](int row) { goToRecord(row); };  // the record view shows it
  MSChart1->rowStamp = [this](int row) {
    if (row < 1 || row > run_.shownCount()) return QString();
    return QString::fromLatin1(state_.RecordTable.stamp(row));
  };
  MSChart1->setFont(font());
  chartStatistics_ = new QLabel(Frame1);
  chartStatistics_->setObjectName(QStringLiteral("ChartStatistics"));
  chartStatistics_->setFont(windowFont(11, false));
  // On the frame's top line, at its right end, where the caption leaves room.
  chartStatistics_->setGeometry(Frame1->width() - 8 - 380, 0, 380, 15);
  chartStatistics_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  chartStatistics_->setStyleSheet(QStringLiteral("QLabel { background-color: #f0f0f0; padding: 0px 2px; }"));
  chartStatistics_->hide();
  Check1 = new QCheckBox(QStringLiteral("B"), Frame1);
  Check1->setObjectName(QStringLiteral("Check1"));
  Check1->setGeometry(pixels(kCheck1InFrame));
  Check1->setFont(font());
  Check1->setChecked(true);
  Check1->setStyleSheet(QStringLiteral("QCheckBox { spacing: 2px; }"));  // "B" fits its 25 pixels
  Check1->setAutoFillBackground(true);
  Check1->raise();  // in front of the chart

  Command1 = new QPushButton(QStringLiteral("S"), client);
  Command1->setObjectName(QStringLiteral("Command1"));
  Command1->setGeometry(pixels(kCommand1));
  connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);

  Text4 = readOnlyBox(client, "Text4", pixels(kText4), false);

  Text2 = readOnlyBox(client, "Text2", pixels(kText2), false);
  Text2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  alarmBadge_ = new QLabel(client);
  alarmBadge_->setObjectName(QStringLiteral("AlarmBadge"));

  HScroll1 = new QScrollBar(Qt::Horizontal, client);
  HScroll1->setObjectName(QStringLiteral("HScroll1"));
  HScroll1->setGeometry(pixels(kHScroll1));
  HScroll1->setRange(1, 32767);
  HScroll1->setValue(1);
  HScroll1->setSingleStep(1);
  HScroll1->setPageStep(1);
  HScroll1->setTracking(false);  // the view follows the thumb when it is released
  HScroll1->setEnabled(false);
  HScroll1->setFocusPolicy(Qt::StrongFocus);  // the record keys work on it
  connect(HScroll1, &QScrollBar::valueChanged, this, [this] { HScroll1_Change(); });

  List3 = new QListWidget(client);
  List3->setObjectName(QStringLiteral("List3"));
  List3->setGeometry(pixels(kList3));
  List3->hide();

  Picture2 = new QLabel(client);
  Picture2->setObjectName(QStringLiteral("Picture2"));
  Picture2->setGeometry(pixels(kPicture2));

  const QSize windowSize(clientSize.width(), clientSize.height() + menuBar()->sizeHint().height());
  setMinimumSize(windowSize);
  resize(windowSize);
}

void Form1::placeGrowingControls() {
  const QWidget* client = centralWidget();
  if (!client || !Frame1) return;
  const GrowingPlaces places = growingPlaces(client->width(), client->height());
  const auto rect = [](const PixelRect& r) { return QRect(r.x, r.y, r.width, r.height); };
  Frame1->setGeometry(rect(places.frame));
  MSChart1->setGeometry(rect(places.chartInFrame));
  Check1->setGeometry(rect(places.checkInFrame));
  if (fields_) fields_->placeStatistics();
  Command1->setGeometry(rect(places.command));
  Text4->setGeometry(rect(places.status));
  Text2->setGeometry(rect(places.counter));
  HScroll1->setGeometry(rect(places.scrollBar));
  if (recordView_) recordView_->setCounter(Text2->text());  // the counter may take room from the status line
}

void Form1::Form_Load() {
  InitFieldCatalogue();
  imagePath = QCoreApplication::applicationDirPath() + QLatin1Char('/');
  ReadSettingsFile();
  Picture2->hide();
}

void Form1::ReadSettingsFile() {
  Settings defaults;
  defaults.imagePath = QFile::encodeName(imagePath).toStdString();
  const Settings read = velmora4::ReadSettingsFile(QFile::encodeName(settingsFile_).toStdString(), defaults);
  imagePath = QFile::decodeName(read.imagePath.c_str());
  if (read.screenshotVisible) Command1->setVisible(*read.screenshotVisible);
  run_.setCapacity(read.maxRecords);
  if (read.timeAxis) MSChart1->setTimeAxis(*read.timeAxis);
  savedPlace_ = read.window;
  rememberedFields_ = read.chartFields;
  merge_ = read.merge;
  // Told on standard error too; a program started from the desktop shows it only here.
  QStringList notes;
  for (const std::string& note : read.notes) notes.push_back(QString::fromStdString(note));
  if (!notes.isEmpty()) keepStartNote(settingsFile_ + QStringLiteral(": ") + notes.join(QStringLiteral("; ")));
}

// Kept in front of the status line until the user acts (a press of a key or a mouse button, a
// wheel turn or a drop anywhere in the program but on the status line itself): logs opened
// from the command line would otherwise write over it before anyone could read it.
void Form1::keepStartNote(const QString& note) {
  if (!status_->keepsNotes()) qApp->installEventFilter(this);
  status_->keepNote(note);
}

// A missing limits file is no limits; a bad line is told, as the command line tells it. One that
// gives no range at all is told on the status line too: a program started from the desktop
// shows nothing else, and its user expects colours that will never come.
void Form1::readLimits() {
  const std::string path = QFile::encodeName(limitsFile_).toStdString();
  std::string error;
  if (std::optional<FieldLimits> read = readLimitsFile(path, std::cerr, error)) {
    limits_ = *read;
    if (limits_.empty()) {
      const std::string text = noLimitsText(path);
      std::cerr << "velmora4: " << text << '\n';
      keepStartNote(QString::fromStdString(text));
    }
  } else if (QFileInfo::exists(limitsFile_)) {
    std::cerr << "velmora4: cannot read " << path << ": " << error << '\n';
  }
}

QString Form1::withAlarms(const QString& status) { return withAlarmCount(status, showAlarms()); }

int Form1::showAlarms() {
  bool watched = false;
  for (std::size_t i = 0; i < kFieldCount; ++i) watched = watched || limits_[i].alarm.has_value();
  const int count = run_.shownCount();
  const int alarms = watched ? recordsWithAlarms(limits_, state_, 1, count) : 0;
  recordView_->showAlarms(watched && count > 0 ? std::optional(alarms) : std::nullopt);
  return alarms;
}

void Form1::MnuInfo_Click() {
  if (info_) {  // one Info window: bring it to the front
    info_->raise();
    info_->activateWindow();
    return;
  }
  info_ = new Info;  // no owner: it stays when the main window is closed
  const QRect over = geometry();  // centred over the main window
  info_->move(over.x() + (over.width() - info_->width()) / 2, over.y() + (over.height() - info_->height()) / 2);
  info_->show();
}

// Below the window where the screen has room, else at the screen's foot; where the user left it
// after that.
void Form1::MenuViewPasses_Click() {
  showPasses();
  if (!passesView_->isVisible()) {
    const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect();
    if (screen.isValid()) {
      const SidePlace place = passesPlace(frameGeometry(), geometry(), passesView_->size(), screen);
      passesView_->resize(place.size);
      passesView_->move(place.at);
    }
  }
  passesView_->show();
  passesView_->raise();
  passesView_->activateWindow();
}

// The passes of the records shown so far, with the damaged frames the run kept.
void Form1::showPasses() {
  passesView_->setPasses(runPasses(state_.RecordTable, run_.shownCount(), runDamage_, recordCopies_), runDamageLeftOut_);
}

void Form1::MenuViewFrame_Click() {
  if (!frameView_->isVisible() && !frameViewPlaced_) {
    frameViewPlaced_ = true;
    const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect();
    const QRect frame = frameGeometry();
    const QSize size = frameView_->frameGeometry().size();
    QPoint at(frame.right() + 1, frame.top());
    if (screen.isValid() && at.x() + size.width() > screen.right()) {
      at = frame.left() - size.width() >= screen.left()
               ? QPoint(frame.left() - size.width(), frame.top())
               : QPoint(std::max(screen.left(), screen.right() - size.width()),
                        std::min(Frame1->mapToGlobal(QPoint(0, 0)).y(), screen.bottom() - size.height()));
    }
    frameView_->move(at);
  }
  frameView_->show();
  frameView_->raise();
  frameView_->activateWindow();
}

void Form1::InitFieldCatalogue() {
  for (int i = 0; i < kFieldCount; ++i) {
    Option1[static_cast<std::size_t>(i)]->setText(QString::fromUtf8(FieldCatalogue[static_cast<std::size_t>(i)].caption));
  }
  for (int i = 0; i < kFieldCount; ++i) {
    Label2[static_cast<std::size_t>(i)]->setText(QString::fromUtf8(FieldCatalogue[static_cast<std::size_t>(i)].unit));
  }
}

void Form1::MenuFileExit_Click() {
  rememberPlace();
  writeChartedFields();
  run_.stop();
  live_.reset();
  QCoreApplication::exit(0);
}

void Form1::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  placeGrowingControls();
  // The hidden screenshot buffer covers the client area.
  if (Picture2 && centralWidget()) Picture2->setGeometry(QRect(QPoint(0, 0), centralWidget()->size()));
}

namespace {
QStringList droppedFiles(const QMimeData* mime) {
  QStringList paths;
  if (!mime || !mime->hasUrls()) return paths;
  for (const QUrl& url : mime->urls()) {
    if (!url.isLocalFile()) return {};
    paths.push_back(url.toLocalFile());
  }
  return paths;
}
}  // namespace

void Form1::dragEnterEvent(QDragEnterEvent* event) {
  if (run_.commands().open && !droppedFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void Form1::dropEvent(QDropEvent* event) {
  const QStringList paths = droppedFiles(event->mimeData());
  if (paths.isEmpty() || !run_.commands().open) return;
  event->acceptProposedAction();
  openFiles(paths);
}

namespace {
WindowPlace placeOf(const QWidget& window) {
  const bool maximised = window.isMaximized();
  const QRect r = maximised ? window.normalGeometry() : window.geometry();
  return {r.x(), r.y(), r.width(), r.height(), maximised};
}
}  // namespace

bool Form1::placeAsSaved() {
  if (!savedPlace_) return false;
  const QRect r(savedPlace_->x, savedPlace_->y, std::max(savedPlace_->width, minimumWidth()),
                std::max(savedPlace_->height, minimumHeight()));
  // Its top (title bar and menus) on some screen, wide enough to be taken and moved; else a
  // screen that is gone, or a corner left at an edge, would hide the window.
  const QList<QScreen*> screens = QGuiApplication::screens();
  const QRect top(r.x(), r.y(), r.width(), std::min(r.height(), 40));
  const bool seen = std::any_of(screens.begin(), screens.end(), [&](const QScreen* screen) {
    const QRect shown = screen->availableGeometry().intersected(top);
    return shown.width() >= std::min(200, r.width()) && shown.height() >= std::min(20, r.height());
  });
  if (!seen) return false;
  setGeometry(r);
  if (savedPlace_->maximised) setWindowState(windowState() | Qt::WindowMaximized);
  return true;
}

// The place the window settles in once shown (the window manager may still move it just after)
// is the one not written back unchanged.
void Form1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (settling_) return;
  settling_ = true;
  QTimer::singleShot(kSettleMs, this, [this] { shownPlace_ = placeOf(*this); });
}

// Written only when the user moved, sized or maximised the window: a program folder that takes
// no files is then not asked on every close.
void Form1::rememberPlace() {
  if (!shownPlace_) return;  // closed before it settled
  const WindowPlace now = placeOf(*this);
  if (now == *shownPlace_) return;
  const WriteResult saved =
      writeSetting(QFile::encodeName(settingsFile_).toStdString(), std::string(kWindowKey), windowSettingText(now));
  if (!saved.ok) std::cerr << "velmora4: the window's place is not remembered: cannot write " << saved.error << '\n';
}

void Form1::closeEvent(QCloseEvent* event) {
  rememberPlace();
  writeChartedFields();
  run_.stop();  // a decoding run in progress ends with the window
  live_.reset();
  // A dialog still up would keep the program alive behind a closed window.
  if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != this) modal->close();
  event->accept();
}

void Form1::HScroll1_Change() {
  recordView_->change();
  showCursor();
}

void Form1::goToRecord(int recordIndex) {
  if (HScroll1->isEnabled()) HScroll1->setValue(recordIndex);
}

void Form1::showCursor() { MSChart1->setCursorRow(run_.shownPosition()); }
void Form1::Option1_Click(int index) {
  const bool adding = captionClickModifiers_ & Qt::ControlModifier;
  captionClickModifiers_ = Qt::NoModifier;
  if (!adding) {
    status_->dropHint();
    fields_->select(index);
    return;
  }
  switch (fields_->toggle(index)) {
    case FieldSelection::Toggled::Done:
      status_->dropHint();
      break;
    case FieldSelection::Toggled::Full:
      status_->showHint(QStringLiteral("the chart shows up to six fields: Ctrl+click one of them to take it away"));
      break;
    case FieldSelection::Toggled::LastStays:
      status_->showHint(QStringLiteral("the chart shows one field at least: click another to chart it instead"));
      break;
  }
}

// The caption buttons' clicks say nothing of the keys held: their mouse releases do. A value box
// is no button: a press and a release on the same spot is its click (a drag selects its text,
// and the second click of a double click opens the frame view instead).
bool Form1::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // Input reaches a window first, then the widget under the pointer or with the focus: the
  // widget tells whether it is the status line, which is read rather than acted on.
  if (status_ && status_->keepsNotes() && watched->isWidgetType() && watched != Text4 &&
      (type == QEvent::MouseButtonPress || type == QEvent::KeyPress || type == QEvent::ShortcutOverride ||
       type == QEvent::Wheel || type == QEvent::Drop)) {
    // The user acts: the notes of the start have been seen.
    status_->dropNotes();
    qApp->removeEventFilter(this);
  }
  const auto box = std::find(Text1.begin(), Text1.end(), watched);
  if (box != Text1.end() && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
                             type == QEvent::MouseButtonDblClick)) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return QMainWindow::eventFilter(watched, event);
    if (type == QEvent::MouseButtonPress) {
      valuePressedAt_ = mouse->position().toPoint();
    } else if (type == QEvent::MouseButtonDblClick) {
      valuePressedAt_.reset();
    } else if (valuePressedAt_ &&
               (mouse->position().toPoint() - *valuePressedAt_).manhattanLength() < QApplication::startDragDistance()) {
      valuePressedAt_.reset();
      captionClickModifiers_ = mouse->modifiers();
      chartedBeforeValueClick_ = fields_->charted();
      Option1_Click(static_cast<int>(box - Text1.begin()));
    }
  } else if ((type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonPress) &&
             std::find(Option1.begin(), Option1.end(), watched) != Option1.end()) {
    captionClickModifiers_ = static_cast<QMouseEvent*>(event)->modifiers();
  } else if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) &&
             std::find(Option1.begin(), Option1.end(), watched) != Option1.end()) {
    captionClickModifiers_ = static_cast<QKeyEvent*>(event)->modifiers();
  }
  return QMainWindow::eventFilter(watched, event);
}

// The fields the user charted last (by default field 0), without telling it as their choice.
void Form1::chartRememberedFields() {
  fields_->chart(rememberedFields_.empty() ? std::vector<int>{0} : rememberedFields_);
}

void Form1::rememberChartedFields() {
  rememberedFields_ = fields_->charted();
  chartedFieldsToWrite_ = true;
}

// Written when the window closes, not on every click: a program folder on a slow or busy disk
// then costs a click nothing.
void Form1::writeChartedFields() {
  if (!chartedFieldsToWrite_) return;
  chartedFieldsToWrite_ = false;
  const WriteResult saved = writeSetting(QFile::encodeName(settingsFile_).toStdString(), std::string(kChartFieldsKey),
                                         chartFieldsText(rememberedFields_));
  if (!saved.ok) std::cerr << "velmora4: the charted fields are not remembered: cannot write " << saved.error << '\n';
}

void Form1::WriteCSVFile_Click() {
  const FieldTexts captions = textsOf(Option1);  // the captions as the rows show them
  exportRun([&](const ExportCommands::ProgressHook& progress) { exports_->writeCsv(captions, progress, framesLeftOut_); });
}

void Form1::WriteCSVFileShown_Click() {
  const ShownFrames shown = MSChart1->shownFrames();
  const FieldTexts captions = textsOf(Option1);
  exportRun([&](const ExportCommands::ProgressHook& progress) {
    if (shown.runs.size() > 1 && shown.timesMs) {
      std::vector<std::pair<int, int>> runs;
      for (const RowRange& run : shown.runs) runs.emplace_back(run.first, run.last);
      exports_->writeCsv(captions, runs, shown.timesMs->first, shown.timesMs->second, progress);
    } else {
      const RowRange run = shown.runs.empty() ? RowRange{} : shown.runs.front();
      exports_->writeCsv(captions, run.first, run.last, progress);
    }
  });
}

// A short export never shows the Cancel button: the work becomes long at its first progress.
void Form1::exportRun(const std::function<void(const ExportCommands::ProgressHook&)>& write) {
  bool begun = false;
  bool cancelled = false;
  const auto runNumber = run_.runNumber();
  write([&](const QString& text) {
    if (!begun) {
      if (!run_.beginExport()) return false;
      begun = true;
      longWork_->beginLongWork([&cancelled] { cancelled = true; });
    }
    longWork_->step(text);
    return !cancelled && !run_.stopping() && run_.runNumber() == runNumber;
  });
  if (!begun) return;
  longWork_->endLongWork();
  run_.endExport();
}

void Form1::WriteTLMFile_Click() {
  exports_->writeTextReport(windowTitle().toStdString(), textsOf(Option1), textsOf(Text1), textsOf(Label2));
}

// The view of a run that starts: captions restored, value boxes empty (the count is the
// controller's).
void Form1::beginRun() {
  InitFieldCatalogue();
  fields_->forgetTimes();
  frameView_->setPassedOver({}, 0, {});
  runDamage_.clear();
  runDamageLeftOut_ = 0;
  recordCopies_.clear();
  passesView_->setPasses({}, 0);
  recordView_->clearValues();
  // A new run starts at its first record, wherever the user left the last one.
  {
    const QSignalBlocker quiet(HScroll1);
    HScroll1->setValue(1);
  }
  run_.show(1);
}

// The hidden list shows the choice in its order; the run controller keeps it.
void Form1::choose(std::vector<std::string> paths) {
  run_.choose(std::move(paths));
  List3->clear();
  for (const std::string& path : run_.chosen()) List3->addItem(QFile::decodeName(path.c_str()));
}

void Form1::openFiles(const QStringList& paths) { openFiles(encodedPaths(paths)); }

void Form1::openFiles(std::vector<std::string> paths) {
  if (!run_.commands().open || paths.empty()) return;
  choose(std::move(paths));
  decodeSelection();
}

// The run shown stays, with its exports, until a new run really starts: a refused or an empty
// choice changes nothing.
void Form1::MenuFileOpen_Click() {
  if (!run_.commands().open) return;  // one run at a time
  const OpenDialogAnswer answer = openDialog_->chooseFiles(this, kFileFilters, runFolder(), merge_);
  if (run_.stopping()) return;  // closed while the dialog was up
  if (answer.outcome == OpenDialogAnswer::Outcome::TooManyFiles) {
    messageBoxes_->show(this, QString::fromLatin1(kCaption),
                        QStringLiteral("Es wurden zu viele Dateien ausgewählt!"), MessageIcon::None);
    return;
  }
  if (answer.outcome == OpenDialogAnswer::Outcome::Chosen) {
    if (answer.merge != merge_) {
      merge_ = answer.merge;
      const WriteResult saved =
          writeSetting(QFile::encodeName(settingsFile_).toStdString(), std::string(kMergeKey), merge_ ? "YES" : "NO");
      if (!saved.ok) std::cerr << "velmora4: \"Merge stations\" is not remembered: cannot write " << saved.error << '\n';
    }
    choose(encodedPaths(splitSelectionText(answer.fileName)));
  } else if (run_.live()) {
    return;  // a live session goes on: only a choice of files ends it
  }
  // A cancelled dialog decodes the previous selection again.
  decodeSelection();
}

QString Form1::runFolder() const {
  const std::string& last = state_.currentInputPath;
  if (last.empty() || last == kStandardInputName) return {};
  const QFileInfo input(QFile::decodeName(last.c_str()));
  return input.dir().exists() ? input.absolutePath() : QString();
}

void Form1::decodeSelection() {
  if (run_.chosen().empty() || run_.stopping()) return;

  endLiveRun();  // a new run ends the live one
  if (!run_.beginDecoding()) return;
  beginRun();
  // Long enough to tell its progress or show records early, a run can be cancelled: Esc, or the
  // Cancel button.
  const auto cancellable = [this] {
    if (!longWork_->running()) longWork_->beginLongWork([this] { run_.cancelDecoding(); });
  };
  DecodingPace pace(state_, knownSize(run_.inputs()),
                    {.progress =
                         [this, cancellable](const QString& text) {
                           cancellable();
                           // The counter tells the records the status line tells, at its pace.
                           if (run_.shownCount() > 0) recordView_->runGrew();
                           status_->show(text);
                         },
                     .showSoFar =
                         [this, cancellable](bool first) {
                           cancellable();
                           showRunSoFar(first);
                         }});
  DecodeOptions options;
  options.onFrame = [&pace] { pace.tick(); };
  options.onBlock = [&pace](std::uint64_t read) { pace.bytesRead(read); };  // a pipe's speed too
  PieceOptions pieces;
  pieces.onProgress = [this, &pace](const FileOutcome& soFar) {
    pace.tick(soFar.bytesRead);
    return !run_.stopping();
  };
  BatchHooks hooks;
  hooks.beforeFile = [this, &pace](const std::string& path) {
    pace.beginFile(path);
    status_->show(QFile::decodeName(path.c_str()));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QCoreApplication::processEvents();
  };
  hooks.afterFile = [this, &pace](const std::string& path, const FileOutcome& outcome) {
    QApplication::restoreOverrideCursor();
    pace.endFile(outcome.bytesRead);
    status_->show(QFile::decodeName(path.c_str()));  // in place of its progress
    if (!run_.stopping()) endOfFile();
  };
  // Several stations' logs: every file to the merge first, then its run into the table.
  std::optional<StationMerge> merge;
  if (merge_ && run_.inputs().size() > 1) {
    merge.emplace(run_.inputs().size());
    // The same file by another name (a link) is one station heard once.
    std::vector<std::optional<FileIdentity>> seen;
    for (std::size_t k = 0; k < run_.inputs().size(); ++k) {
      const std::optional<FileIdentity> id = identityOf(run_.inputs()[k]);
      if (id && std::find(seen.begin(), seen.end(), id) != seen.end()) merge->skipFile(static_cast<std::uint32_t>(k));
      seen.push_back(id);
    }
    options.sink = &merge->runSink();
    hooks.beforeFile = [&merge, before = std::move(hooks.beforeFile)](const std::string& path) {
      merge->nextFile();
      before(path);
    };
    options.onWarning = [&merge](const FrameWarning& warning) {
      if (passesOver(warning.problem)) merge->addDamaged(merge->currentFile(), warning.frameOffset, warning.stampMs);
    };
    hooks.decodeOtherwise = [](InputFile&) { return std::optional<FileOutcome>(); };  // in order, through the sink
  }
  RunOutcome run = run_.decode(std::move(options), std::move(hooks), std::move(pieces));
  QString merged;  // each file's share
  // Ordering and filling answer the window too: a close or Cancel ends them.
  QElapsedTimer sinceEvents;
  sinceEvents.start();
  const auto keepGoing = [this, &sinceEvents] {
    if (sinceEvents.elapsed() >= 20) {
      QCoreApplication::processEvents();
      sinceEvents.restart();
    }
    return !run_.decodingCancelled() && !run_.stopping();
  };
  if (merge && keepGoing() && merge->finish(keepGoing)) {
    TableSink table(state_);
    const std::uint64_t refused = merge->replay(
        &table,
        [this](const std::vector<std::uint32_t>& heardBy) {
          recordCopies_.push_back(static_cast<std::uint32_t>(heardBy.size() - 1));
        },
        nullptr, keepGoing);
    (state_.tableOutOfMemory ? run.counts.leftOutForMemory : run.counts.beyondCapacity) = refused;
    state_.RecordTable.summarize(std::max(1u, std::thread::hardware_concurrency()));
    endOfFile();
    QStringList shares;
    const std::vector<std::string> names = distinctNames(run_.inputs());
    for (std::size_t k = 0; k < run_.inputs().size(); ++k) {
      const StationFigures& f = merge->stations()[k];
      const QString name = QFile::decodeName(names[k].c_str());
      if (merge->skipped(static_cast<std::uint32_t>(k))) {
        shares.push_back(QStringLiteral("%1: a file read before, read once").arg(name));
        continue;
      }
      shares.push_back(QStringLiteral("%1: %2 frames, %3 only it heard, %4 duplicates")
                           .arg(name)
                           .arg(f.frames)
                           .arg(f.onlyHere)
                           .arg(f.duplicates));
    }
    merged = QStringLiteral("merged: ") + shares.join(QStringLiteral("; "));
  }
  // The CSV's note counts every frame the table did not keep, for want of room or of memory.
  framesLeftOut_ = run.counts.beyondCapacity + run.counts.leftOutForMemory;
  runDamage_ = run.passedOver;
  for (PassedOverInRun& damage : runDamage_) damage.frame.bytes = {};  // its place is all a pass needs
  runDamageLeftOut_ = run.passedOverLeftOut;
  frameView_->setPassedOver(std::move(run.passedOver), run.passedOverLeftOut, run_.inputs());
  const bool cancelled = run_.decodingCancelled();
  if (longWork_->running()) longWork_->endLongWork();
  run_.endDecoding();

  // What went wrong is added to the path of the last file, in one short line.
  QStringList problems;
  if (cancelled) problems.push_back(QStringLiteral("decoding cancelled"));
  for (const auto& [path, reason] : run.failures) {
    problems.push_back(QStringLiteral("cannot read %1: %2")
                           .arg(QFile::decodeName(path.c_str()), QString::fromLocal8Bit(reason.c_str())));
  }
  if (!cancelled && state_.recordCount == 0 && run.failures.empty()) {
    problems.push_back(run_.inputs().size() == 1 ? QStringLiteral("the log held no telemetry frame")
                                         : QStringLiteral("the logs held no telemetry frame"));
  }
  const std::string summary = problemSummary(run.counts, run_.capacity(), state_.recordCount);
  if (!summary.empty()) problems.push_back(QString::fromStdString(summary));
  if (!merged.isEmpty()) problems.push_back(merged);
  if (!problems.isEmpty()) {
    status_->show(QFile::decodeName(state_.currentInputPath.c_str()) + QStringLiteral(" \u2014 ") +
                  problems.join(QStringLiteral(", ")));
  }
  showPasses();
  status_->show(withPassCount(withAlarms(status_->text()), passesView_->passes().size()));
}

// The records decoded so far, while a file is still read: the first time as at the end of a
// file, then keeping the field the user chose.
void Form1::showRunSoFar(bool first) {
  if (run_.stopping()) return;
  state_.RecordTable.summarize(std::max(1u, std::thread::hardware_concurrency()));
  runGrew();
  showAlarms();
  if (first || fields_->charted().empty()) {
    chartRememberedFields();
  } else {
    fields_->fillChart();
  }
  recordView_->change();
  showCursor();
}

void Form1::runGrew() {
  recordView_->runGrew();
  if (passesView_->isVisible()) showPasses();  // the list grows with a run being read
}

// The window after each decoded file: scroll bar, counter, field 0 and the record shown.
void Form1::endOfFile() {
  fields_->prepareTimes();
  runGrew();
  showAlarms();
  chartRememberedFields();
  recordView_->change();
  showCursor();
}

void Form1::applyCommands() {
  const CommandStates c = run_.commands();
  MenuFileOpen->setEnabled(c.open);
  MenuFileConnect->setEnabled(c.connect);
  MenuFileConnect->setText(c.disconnectCaption ? QStringLiteral("Disconnect") : QStringLiteral("Connect to TNC\u2026"));
  WriteCSVFile->setEnabled(c.exports);
  WriteCSVFileShown->setEnabled(c.exports);
  MSChart1->saveChartAsAction()->setEnabled(c.exports);
  WriteTLMFile->setEnabled(c.exports);
  Command1->setEnabled(c.screenshot);
  // A modal box would hold the decoding up inside one of its pauses for events.
  MenuViewGoTo->setEnabled(!isDecoding());
}

void Form1::MenuFileConnect_Click() {
  if (run_.live()) {
    endLiveRun();
    return;
  }
  if (!run_.commands().connect) return;
  const QString lastFolder = runFolder().isEmpty() ? QDir::homePath() : runFolder();
  const auto chosen = tncDialog_->ask(this, {lastTnc_.host, lastTnc_.port, defaultLiveLogPath(lastFolder)});
  if (!chosen) return;
  lastTnc_ = *chosen;  // offered again by the next Connect; each session's log is named anew
  if (!run_.beginLive()) return;

  const std::string logPath = QFile::encodeName(chosen->logPath).toStdString();
  LiveSession::Hooks hooks;
  // The run shown so far stays, exports and all, until the first record of the live one.
  hooks.onFirstRecord = [this, logPath] {
    run_.liveRunBegins(logPath);
    List3->clear();
    List3->addItem(QFile::decodeName(logPath.c_str()));
    beginRun();
    recordView_->startFollowing();
  };
  hooks.onViewDue = [this] { refreshLiveView(); };
  // A failed log stays in view, with its count, whatever the connection does next.
  hooks.onStatus = [this](const QString& status) {
    status_->show(withAlarms(live_->logFailure().isEmpty() ? status : liveStatus()));
  };
  live_ = std::make_unique<LiveSession>(state_, *chosen, std::move(hooks));
  QString error;
  if (!live_->start(error)) {
    live_.reset();
    run_.endLive();
    status_->show(QStringLiteral("cannot write ") + error);
    return;
  }
}

void Form1::endLiveRun() {
  if (!run_.live()) return;
  refreshLiveView();
  const QString logPath = live_->connection().logPath;
  const QString logFailure = live_->logFailure();
  live_.reset();
  run_.endLive();
  QString status = logPath + QStringLiteral(" \u2014 disconnected");
  if (!logFailure.isEmpty()) status = liveStatusText(status, logPath, 0, logFailure, {});
  status_->show(withAlarms(status));
}

void Form1::refreshLiveView() {
  if (!run_.live() || !run_.liveRunBegun() || !live_->takeNewRecords()) return;
  if (run_.shownCount() > 0) {
    recordView_->followNewest();
    if (fields_->charted().empty()) {
      chartRememberedFields();
    } else {
      fields_->fillChart();
    }
    showCursor();
    if (passesView_->isVisible()) showPasses();  // the current pass grows, a silence begins the next
  }
  status_->show(withAlarms(liveStatus()));
}

QString Form1::liveStatus() const {
  return liveStatusText(live_->connectionStatus(), live_->connection().logPath, live_->framesLogged(),
                        live_->logFailure(), problemSummary(live_->outcome().counts, run_.capacity(), state_.recordCount));
}

void Form1::MenuViewGoTo_Click() {
  if (isDecoding()) return;
  const int count = run_.shownCount();
  if (count == 0) {
    status_->show(QStringLiteral("no frame to go to: open a log first"));
    return;
  }
  const std::optional<int> record = askGoTo(this, count, [this](const QString& entry) {
    return goToTarget(entry, state_.RecordTable, run_.shownCount(), run_.shownPosition());
  });
  if (record && *record <= run_.shownCount()) goToRecord(*record);  // the run may have changed meanwhile
}

void Form1::goToLimit(bool forward, bool chartedOnly) {
  const int count = run_.shownCount();
  if (count == 0) return;
  std::vector<int> fields = fields_->charted();
  if (!chartedOnly) {
    fields.resize(kFieldCount);
    std::iota(fields.begin(), fields.end(), 0);
  }
  const QString which = chartedOnly ? QStringLiteral(" of a charted field") : QString();
  if (std::none_of(fields.begin(), fields.end(), [this](int f) {
        return rangeBelow(limits_[static_cast<std::size_t>(f)], LimitLevel::Warning).has_value();
      })) {
    status_->showHint(chartedOnly ? QStringLiteral("no charted field has a warning or an alarm range")
                                  : QStringLiteral("no field has a warning or an alarm range"));
    return;
  }
  const int from = run_.shownPosition();
  const int found = nearestRecordAtLevel(limits_, state_.RecordTable, fields, LimitLevel::Warning, from, forward, count);
  if (found == 0) {
    status_->showHint(QStringLiteral("no frame %1 #%2 has a warning or an alarm%3")
                          .arg(forward ? QStringLiteral("after") : QStringLiteral("before"))
                          .arg(from)
                          .arg(which));
    return;
  }
  status_->dropHint();  // an earlier "no frame after" no longer holds
  goToRecord(found);
}

void Form1::Command1_Click() {
  if (!run_.commands().screenshot) return;
  screenshot_->take(imagePath, QFile::decodeName(state_.currentInputPath.c_str()));
}

// The chart is offered as a picture beside the run's last log, named like its exports.
void Form1::SaveChartAs_Click() {
  if (!run_.commands().exports) return;
  const QString suggested =
      state_.currentInputPath.empty() ? QString() : QFile::decodeName(exportPathFor(state_.currentInputPath, ".png").c_str());
  chartImage_->saveAs(suggested,
                      chartCaption(state_.RecordTable, fields_->charted(), MSChart1->shownFrames(), run_.inputs()));
}

// The switch acts at once, remembered or not: a program folder that takes no files (an installed
// program's) only costs the next start its choice, and the status line says so.
void Form1::TimeAxis_Click() {
  const bool on = MSChart1->timeAxisAction()->isChecked();
  MSChart1->setTimeAxis(on);
  if (!fields_->charted().empty()) fields_->fillChart();
  QStringList notes;
  if (on && MSChart1->rowCount() > 0 && !MSChart1->timeAxisShown()) {
    notes.push_back(QStringLiteral("no frame of the run has a readable time stamp: the chart keeps frame numbers"));
  }
  const WriteResult saved = writeSetting(QFile::encodeName(settingsFile_).toStdString(), std::string(kChartAxisKey),
                                         on ? "TIME" : "RECORD");
  if (!saved.ok) {
    notes.push_back(QStringLiteral("the chart's axis is not remembered: cannot write ") +
                    QString::fromLocal8Bit(saved.error.c_str()));
  }
  if (!notes.isEmpty()) status_->show(notes.join(QStringLiteral("; ")));
}

}  // namespace velmora4
