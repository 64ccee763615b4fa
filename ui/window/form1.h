// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: 43 field rows, the record view, the chart of the selected field, the
// status bar and the menus. It lays them out and wires them: the run controller decides, the
// record view, the field selection and the export commands do the work, and the handlers the
// layout names are thin methods that call them.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "decoder/field_limits.h"
#include "decoder/kiss_decoder.h"
#include "ui/commands/chart_image_command.h"
#include "ui/commands/dialogs.h"
#include "ui/commands/export_commands.h"
#include "ui/window/field_selection.h"
#include "ui/window/info_window.h"
#include "ui/window/live_session.h"
#include "ui/window/long_work.h"
#include "ui/window/record_view.h"
#include "ui/window/settings_file.h"
#include "ui/window/status_line.h"
#include "run/batch.h"
#include "run/run_controller.h"
#include "ui/commands/screenshot.h"
#include "ui/commands/screenshot_command.h"
#include "velmora4/version.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QScrollBar;

namespace velmora4 {

class FieldChart;
class FrameView;
class PassesView;
class ValueBoxColours;

struct Form1Seams {
  OpenFileDialog* openDialog = nullptr;    // null: the platform's
  MessageBoxes* messageBoxes = nullptr;    // null: the platform's
  ProgramStarter* programStarter = nullptr;  // null: the operating system's
  QString settingsFile;                    // empty: conf.ini in the program's folder
  TncDialog* tncDialog = nullptr;          // null: the window's own
  SaveFileDialog* saveDialog = nullptr;    // null: the platform's
  QString limitsFile;                      // empty: limits.ini beside the settings file
  std::optional<FieldLimits> limits;       // given (--limits): no limits file is read
};

class Form1 final : public QMainWindow {
 public:
  static constexpr const char* kCaption = kProgramTitle;

  explicit Form1(DecodingState& state, Form1Seams seams = {}, QWidget* parent = nullptr);
  ~Form1() override;

  // Handlers that are also plain operations of the window.
  void HScroll1_Change();
  void Option1_Click(int index);
  void MenuFileOpen_Click();
  void MenuFileExit_Click();
  void WriteCSVFile_Click();
  // The frames the chart shows now, as Write CSV File writes them.
  void WriteCSVFileShown_Click();
  void WriteTLMFile_Click();
  void Command1_Click();
  // The chart's context menu: Save Chart As…
  void SaveChartAs_Click();
  // The chart's context menu: Time Axis (UTC), remembered in the settings file.
  void TimeAxis_Click();
  void MnuInfo_Click();
  // View > Frame: the frame view of the shown record, beside the window.
  void MenuViewFrame_Click();
  void MenuViewPasses_Click();
  // File > Connect to TNC…, or Disconnect while a live run goes on.
  void MenuFileConnect_Click();
  // View > Go To… (Ctrl+G): a record named by its number or a UTC time.
  void MenuViewGoTo_Click();
  // The nearest frame after the shown one (before it, backward) with a warning or an alarm, on
  // any field or on the charted ones only (F8, Shift+F8, Ctrl+F8, Ctrl+Shift+F8).
  void goToLimit(bool forward, bool chartedOnly);

  // Decodes these files as one run, as File > Open does with that selection.
  // Puts the window where the settings file says it was, when that is on a screen; false when
  // there is no such place (the caller then centres it).
  bool placeAsSaved();
  void openFiles(const QStringList& paths);
  void openFiles(std::vector<std::string> paths);  // file names as bytes, valid text or not

  void InitFieldCatalogue();

  [[nodiscard]] bool isDecoding() const { return run_.phase() == RunPhase::Decoding; }
  [[nodiscard]] const RunController& runController() const { return run_; }
  [[nodiscard]] const QString& ImagePath() const { return imagePath; }
  [[nodiscard]] Info* infoWindow() const { return info_; }
  [[nodiscard]] LiveSession* liveSession() const { return live_.get(); }
  // Brings the view up to date with a live run: at most about five times a second.
  void refreshLiveView();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void chartRememberedFields();
  void rememberChartedFields();
  void writeChartedFields();
  void rememberPlace();
  void placeGrowingControls();
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void buildLayout();
  void buildMenus();
  void Form_Load();
  void ReadSettingsFile();
  void readLimits();
  // A note of the start (a setting or a limits file refused), kept until the user acts.
  void keepStartNote(const QString& note);
  // The status text, with the frames of the run shown that have an alarm; the badge beside the
  // counter shows them too.
  [[nodiscard]] QString withAlarms(const QString& status);
  // Counts the frames of the run shown that have an alarm, and shows the count on the badge.
  int showAlarms();
  // The folder of the run's logs, where File > Open starts; empty when there is none.
  [[nodiscard]] QString runFolder() const;
  void beginRun();
  void choose(std::vector<std::string> paths);
  void decodeSelection();
  void endOfFile();
  void showRunSoFar(bool first);
  void runGrew();
  // Enables exactly the commands that can act in the run's phase.
  void applyCommands();
  void endLiveRun();
  // The live run's status line: connection, logging (or why it stopped), damage.
  [[nodiscard]] QString liveStatus() const;
  // Runs an export that reads the run; should it report progress (a long one), it becomes long
  // work: no other command acts meanwhile, and Cancel, Esc, closing the window or a live run
  // that replaces the run shown stop it.
  void exportRun(const std::function<void(const ExportCommands::ProgressHook&)>& write);
  // The chart marks the record the view shows.
  void showCursor();
  // Shows a record the user asked for by a click or a key: through the scroll bar, as the user
  // would move it, once the run has a record to show.
  void goToRecord(int recordIndex);

  // The controls, by their names in the layout.
  std::array<QRadioButton*, kFieldCount> Option1{};
  std::array<QLineEdit*, kFieldCount> Text1{};
  std::array<QLabel*, kFieldCount> Label2{};
  QLabel* Label1 = nullptr;
  QGroupBox* Frame1 = nullptr;
  FieldChart* MSChart1 = nullptr;
  QCheckBox* Check1 = nullptr;
  QPushButton* Command1 = nullptr;
  QLineEdit* Text4 = nullptr;
  QLineEdit* Text2 = nullptr;
  QScrollBar* HScroll1 = nullptr;
  QListWidget* List3 = nullptr;
  QLabel* Picture2 = nullptr;
  QMenu* MnuFile = nullptr;
  QAction* MenuFileOpen = nullptr;
  QAction* MenuFileExit = nullptr;
  QAction* MenuFileConnect = nullptr;
  QMenu* MnuSettings = nullptr;
  QAction* WriteCSVFile = nullptr;
  QAction* WriteCSVFileShown = nullptr;
  QAction* WriteTLMFile = nullptr;
  QMenu* MnuView = nullptr;
  QAction* MenuViewFrame = nullptr;
  QAction* MenuViewPasses = nullptr;
  QAction* MenuViewGoTo = nullptr;
  QLabel* alarmBadge_ = nullptr;
  QAction* MnuInfo = nullptr;

  DecodingState& state_;
  RunController run_;
  std::unique_ptr<OpenFileDialog> ownDialog_;
  std::unique_ptr<MessageBoxes> ownMessageBoxes_;
  std::unique_ptr<ProgramStarter> ownStarter_;
  std::unique_ptr<SaveFileDialog> ownSaveDialog_;
  OpenFileDialog* openDialog_;
  MessageBoxes* messageBoxes_;
  ProgramStarter* programStarter_;
  QString settingsFile_;
  std::optional<WindowPlace> savedPlace_;  // as the settings file gave it
  std::optional<WindowPlace> shownPlace_;  // where the window settled when first shown
  bool settling_ = false;
  std::vector<int> rememberedFields_;  // CHART_FIELDS, or the user's last choice
  Qt::KeyboardModifiers captionClickModifiers_;
  bool chartedFieldsToWrite_ = false;
  std::optional<QPoint> valuePressedAt_;  // where a value box was pressed, until its release
  // The charted fields before a value box's click: its double click opens the frame view and
  // leaves the chart as it was.
  std::vector<int> chartedBeforeValueClick_;
  static constexpr int kSettleMs = 500;
  QString limitsFile_;
  FieldLimits limits_;
  QString imagePath;
  QPointer<Info> info_;
  std::unique_ptr<TncDialog> ownTncDialog_;
  TncDialog* tncDialog_;
  std::unique_ptr<LiveSession> live_;
  TncConnection lastTnc_;  // the host and port of the session's last Connect (its log path aside)
  std::unique_ptr<StatusLine> status_;
  std::unique_ptr<LongWork> longWork_;
  std::unique_ptr<ValueBoxColours> boxColours_;
  QLabel* chartStatistics_ = nullptr;
  std::unique_ptr<RecordView> recordView_;
  std::unique_ptr<FieldSelection> fields_;
  std::unique_ptr<ExportCommands> exports_;
  std::uint64_t framesLeftOut_ = 0;  // not kept by the table, in the last run read from files
  std::unique_ptr<ScreenshotCommand> screenshot_;
  std::unique_ptr<ChartImageCommand> chartImage_;
  FrameView* frameView_ = nullptr;  // a window of its own, owned by this one
  bool frameViewPlaced_ = false;
  PassesView* passesView_ = nullptr;  // the same
  // The damaged frames the last run kept (without their bytes), placed in passes by stamp.
  std::vector<PassedOverInRun> runDamage_;
  std::uint64_t runDamageLeftOut_ = 0;
  bool merge_ = false;  // File > Open merges stations' logs (MERGE in conf.ini)
  std::vector<std::uint32_t> recordCopies_;  // of a merged run: copies of each record other files held
  void showPasses();
};

}  // namespace velmora4
