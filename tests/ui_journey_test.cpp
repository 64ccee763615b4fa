// SPDX-License-Identifier: GPL-3.0-or-later
// Random journeys through the real window: long seeded sequences of what users do (opens of
// every kind, cancels, clicks, exports, live runs, closing at any moment), with the window, the
// exports and the core checked against each other after every step. A failure prints the seed
// and the steps that led to it, so that it can be replayed.
//
// VELMORA4_JOURNEY_SEEDS="1,2,3" and VELMORA4_JOURNEY_STEPS=N choose other seeds and lengths.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QImageReader>
#include <QKeySequence>
#include <QStyleHints>
#include <QTimer>
#include <QWheelEvent>
#include <QXmlStreamReader>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "run/batch.h"
#include "decoder/field_catalogue.h"
#include "decoder/field_limits.h"
#include "decoder/value_text.h"
#include "report/csv_writer.h"
#include "report/export_naming.h"
#include "report/frame_dump.h"
#include "tests/kiss_server.h"
#include "tests/test_support.h"
#include "tests/ui_fakes.h"
#include "tests/window_driver.h"
#include "tools/sample_log.h"
#include "ui/chart/field_chart.h"
#include "ui/window/form1.h"
#include "ui/chart/limit_colours.h"
#include "ui/window/settings_file.h"
#include "ui/window/view_texts.h"

namespace velmora4 {
namespace {

// Turns a std::string path or text into a QString, read as UTF-8, for the window's Qt calls.
QString q(const std::string& s) { return QString::fromStdString(s); }

// Beside conf.ini: ranges the sample logs leave now and then, and a field they always break.
constexpr std::string_view kLimits =
    "[Batt #1 Voltage]\nwarning = 7.9 .. 8.1\nalarm = 7.8 .. 8.2\n"
    "[SolarPanel 2 Curr]\nwarning = .. 420\nalarm = .. 423\n"
    "[TorqCoil Temp Y]\nwarning = 0 .. 28\n"
    "[Quaternion 1]\nalarm = 2 ..\n";

// Stands in for the program starter the screenshot command uses: nothing is started, and the
// answer is whatever canStart holds, so a journey can take both outcomes.
class JourneyStarter final : public ProgramStarter {
 public:
  bool startDetached(const QString&, const QStringList&) override { return canStart; }
  // Set by the screenshot step before each screenshot, at random, to true or false.
  bool canStart = true;
};

// The run the window must show: the core's own decode of the same input, alone.
struct Reference {
  // The core's recordCount after decoding the selection; the window's recordCount must equal it.
  int count = 0;
  // The decoded records in order, so record r sits at index r - 1.
  std::vector<TelemetryRecord> records;
  std::vector<std::vector<std::uint8_t>> frames;  // each record's own bytes
  RunOutcome run;                                 // its passed-over frames
};

// The hex lines of these bytes, as the frame view shows them.
QString dumped(std::span<const std::uint8_t> bytes) {
  // Writes through the same writeHexLines the frame view is compared against, so checkInvariants
  // can match its lines character for character.
  std::ostringstream out;
  writeHexLines(out, bytes);
  return QString::fromStdString(out.str());
}

// Drives one seeded journey: builds a pool of inputs in a temporary directory, starts the window
// over fakes, then repeats a weighted random action and checks the window against a decode made by
// the core alone. Each step's text is kept for replay and for the crash log.
class Journey {
 public:
  // rng_ takes the same seed as seed_, so one seed always replays the same choices; the files are
  // written before startProgram so that the first window finds conf.ini and limits.ini in place.
  explicit Journey(std::uint64_t seed) : seed_(seed), rng_(seed) {
    std::filesystem::create_directory(dir_.file("shots"));
    // Writes a generated sample log of the given frame count and generator seed, and adds it to
    // the pool that opens draw from.
    const auto log = [&](const char* name, std::size_t frames, std::uint64_t s) {
      test::writeFile(dir_.file(name), sample::generate({.seed = s, .telemetryFrames = frames, .keepExpected = false}).bytes);
      pool_.push_back(dir_.file(name));
    };
    log("p60.kss", 60, 1);
    log("p25.kss", 25, 2);
    log("P40.kss", 40, 3);
    // The large log gives closeAtSomeMoment a decode long enough to close the window in the middle
    // of it.
    log("big.kss", 12000, 4);
    test::writeFile(dir_.file("empty.kss"), std::string_view());
    pool_.push_back(dir_.file("empty.kss"));
    // Seeded from the journey's seed, so the 3000 random bytes are the same on every replay.
    std::mt19937_64 noise(seed);
    test::Bytes garbage(3000);
    for (auto& b : garbage) b = static_cast<std::uint8_t>(noise());
    test::writeFile(dir_.file("garbage.kss"), garbage);
    pool_.push_back(dir_.file("garbage.kss"));
    // A log that holds a single stamp frame and no telemetry frame.
    test::Bytes stamps;
    sample::appendFrame(stamps, sample::stampFrame("04.02.2016 12:00:00.000 UTC"));
    test::writeFile(dir_.file("stamps.kss"), stamps);
    pool_.push_back(dir_.file("stamps.kss"));
    // A directory with a log's name, and below it a name with no file behind it: both are opened
    // as the pool's other entries are.
    std::filesystem::create_directory(dir_.file("folder.kss"));
    pool_.push_back(dir_.file("folder.kss"));
    pool_.push_back(dir_.file("vanished.kss"));  // named, but not there to be read
    // checkInvariants requires conf.ini to keep beginning with exactly this text, whatever the
    // window writes after it.
    settingsText_ = "IMAGE_PATH=" + dir_.file("shots") + "/\n";
    test::writeFile(dir_.file("conf.ini"), settingsText_);
    test::writeFile(dir_.file("limits.ini"), kLimits);
    // Parsed from the same text written to limits.ini, so coloursAgree computes each value box's
    // level from the same ranges.
    limits_ = parseLimits(kLimits).limits;
    // Seven frames with no stamps: connectOrDisconnect waits until the window's recordCount
    // reaches 7.
    tncLog_ = sample::generate({.seed = 9, .telemetryFrames = 7, .stampEvery = 0}).bytes;
    // A short double click interval: the chart's clicks wait for it.
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(60);
    startProgram();
  }

  // The TNC thread uses server_, so it is joined first. The driver refers to the form, so it goes
  // before the form. Then the double click interval saved by the member initializer, before the
  // constructor set 60, is put back.
  ~Journey() {
    if (tnc_.joinable()) tnc_.join();
    window_.reset();
    form_.reset();
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(doubleClickInterval_);
  }

  // Runs the steps; false, after reporting, at the first broken invariant.
  bool run(int steps) {
    // Each step is one weighted action, and the invariants are checked after every one. The first
    // failure stops the journey, since fail has already reported it.
    for (int i = 0; i < steps; ++i) {
      const auto& action = pickAction();
      steps_.push_back(action.first);
      // Rebuilt before the action runs, so a crash in it prints every step up to and including
      // this one.
      crashLog_ = journeyText("crashed in step " + std::to_string(steps_.size()));
      action.second();
      if (!checkInvariants()) return false;
    }
    return true;
  }

  // What to print should the step crash: written from a signal handler, so made beforehand.
  static const std::string& crashLog() { return crashLog_; }

 private:
  using Action = std::pair<std::string, std::function<void()>>;

  // A number from 0 to n - 1, each equally likely, drawn from the seeded generator so that a
  // seed's journey can be replayed.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  test::WindowDriver& window() { return *window_; }

  // The driver refers to the form and the form to its DecodingState, so they are torn down in that
  // order before a fresh state is made. The new window has shown nothing yet, so the shown run,
  // selection and live flag are cleared with it.
  void startProgram() {
    window_.reset();
    if (form_) form_.reset();
    state_ = std::make_unique<DecodingState>();
    form_ = std::make_unique<Form1>(
        *state_, Form1Seams{&dialog_, &boxes_, &starter_, q(dir_.file("conf.ini")), &tncDialog_, &saveDialog_});
    form_->show();
    window_ = std::make_unique<test::WindowDriver>(*form_);
    shown_.reset();
    selection_.clear();
    live_ = false;
  }

  // One weight for each of the 27 actions, in the order buildActions lists them. They sum to 72:
  // open is chosen 8 times in 72, and write-shown-csv once in 72. actions_ is built once and never
  // changed afterwards, so the reference returned stays valid.
  const Action& pickAction() {
    static const std::vector<int> weights{8, 2, 3, 6, 2, 3, 2, 2, 2, 2, 2, 5, 4, 3, 2, 3, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2};
    if (actions_.empty()) buildActions();
    std::discrete_distribution<int> d(weights.begin(), weights.end());
    return actions_[static_cast<std::size_t>(d(rng_))];
  }

  // Appends a detail to the current step, which run has already pushed, and rebuilds the crash log
  // so that a crash shows the detail too.
  void note(const std::string& what) {
    steps_.back() += " " + what;
    crashLog_ = journeyText("crashed in step " + std::to_string(steps_.size()));
  }

  void buildActions() {
    actions_ = {
        {"open", [this] { openChosen(); }},
        {"open-too-many", [this] {
           dialog_.tooMany();
           window().open();
         }},
        {"open-cancel", [this] {
           dialog_.cancel();
           window().open();
           // After a cancelled open with a run shown, the reference is rebuilt for that same
           // selection as a decoded run, which also clears the live flag.
           if (!selection_.empty()) decoded(selection_);
         }},
        {"field", [this] {
           const int f = pick(kFieldCount);
           note(std::to_string(f));
           window().clickCaption(f);
         }},
        {"toggle-B", [this] { window().setBars(!window().bars()); }},
        {"ctrl-click", [this] {
           const int f = pick(kFieldCount);
           note(std::to_string(f));
           window().ctrlClickCaption(f);
         }},
        {"go-to", [this] {
           // Go To is tried only when the run has records and the command is enabled.
           const int n = state_->recordCount;
           if (n == 0 || !window().enabled("MenuViewGoTo")) return;  // it asks only with a run shown
           // With n = 60 the target lies in 1..63. Only targets of 1..60 must land without a
           // problem, so 61..63 may be refused.
           const int target = 1 + pick(n + 3);  // now and then one beyond the run
           note(std::to_string(target));
           const QString problem = window().goTo(QString::number(target));
           if (target <= n && (!problem.isEmpty() || window().position() != target)) {
             exportFailure_ = "Go To " + std::to_string(target) + " left the view at " +
                              std::to_string(window().position()) + ": " + problem.toStdString();
           }
         }},
        {"limit-key", [this] {
           const char* commands[] = {"MenuViewNextLimit", "MenuViewPreviousLimit", "MenuViewNextChartedLimit",
                                     "MenuViewPreviousChartedLimit"};
           // Chooses one of the four limit navigation commands by its action's name.
           const char* command = commands[pick(4)];
           note(command);
           window().choose(QString::fromLatin1(command));
         }},
        {"value-click", [this] {
           const int f = pick(kFieldCount);
           const bool ctrl = pick(2) == 0;
           note(std::to_string(f) + (ctrl ? " with Ctrl" : ""));
           window().clickValue(f, ctrl ? Qt::ControlModifier : Qt::NoModifier);
         }},
        {"resize", [this] {
           // Each size is added to the window's minimum, so {0, 0} sets the minimum size itself.
           const QSize sizes[] = {{0, 0}, {300, 200}, {90, 40}, {700, 500}};
           const QSize grow = sizes[pick(4)];
           note(std::to_string(grow.width()) + "x" + std::to_string(grow.height()));
           form_->resize(form_->minimumSize() + grow);
           // Lets the resize reach the layout before layoutFollowsTheSize measures it.
           QCoreApplication::processEvents();
         }},
        {"scroll", [this] {
           // Scrolls to the first position, the last, or their integer midpoint: from 1 to 60 the
           // midpoint is 30.
           if (!window().scrollEnabled()) return;
           const int where = pick(3);
           note(std::to_string(where));
           const int first = window().firstPosition();
           const int last = window().lastPosition();
           window().scrollTo(where == 0 ? first : where == 1 ? last : (first + last) / 2);
         }},
        {"wheel", [this] {
           const QPoint at = chartPoint();
           // 240 is two wheel notches up and -120 one notch down, at 120 per notch.
           const int delta = pick(2) == 0 ? 240 : -120;
           note(std::to_string(at.x()) + " " + std::to_string(delta));
           QWidget* viewport = window().chart().viewport();
           QWheelEvent wheel(QPointF(at), viewport->mapToGlobal(QPointF(at)), {}, QPoint(0, delta), Qt::NoButton,
                             Qt::NoModifier, Qt::NoScrollPhase, false);
           QApplication::sendEvent(viewport, &wheel);
         }},
        {"drag", [this] {
           const QPoint from = chartPoint();
           // A horizontal drag of -100 to +99 pixels from a random point of the chart.
           const QPoint to = from + QPoint(pick(200) - 100, 0);
           note(std::to_string(from.x()) + "->" + std::to_string(to.x()));
           mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
           mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
           mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
         }},
        {"double-click", [this] {
           const QPoint at = chartPoint();
           // The press, release, double click and release that Qt delivers for a double click,
           // sent straight to the viewport.
           mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
           mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
           mouse(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
           mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
           // The chart holds a click for the double click interval, which the constructor set to
           // 60 ms. Waiting that long plus 50 ms lets a held click act before the invariants are
           // checked.
           pump(QApplication::doubleClickInterval() + 50);
         }},
        {"chart-click", [this] {
           const QPoint at = chartPoint();
           note(std::to_string(at.x()));
           mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
           mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
           pump(QApplication::doubleClickInterval() + 50);
         }},
        {"write-csv", [this] { writeCsv(); }},
        {"write-tlm", [this] { window().writeReport(); }},
        {"screenshot", [this] {
           // The screenshot runs at random with or without a converter that can be started.
           starter_.canStart = pick(2) == 0;
           note(starter_.canStart ? "with converter" : "without converter");
           window().screenshot();
         }},
        {"info", [this] {
           window().info();
           if (pick(2) == 0 && form_->infoWindow()) {
             note("and close it");
             form_->infoWindow()->close();
             // Carries out any deletion the close posted before the next step looks at the window.
             QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
           }
         }},
        {"connect", [this] { connectOrDisconnect(); }},
        {"close", [this] { closeAtSomeMoment(); }},
        {"write-shown-csv", [this] { writeShownCsv(); }},
        {"save-chart-as", [this] { saveChartAs(); }},
        {"key", [this] {
           static constexpr int kKeys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_PageUp, Qt::Key_PageDown,
                                           Qt::Key_Home, Qt::Key_End};
           // The key goes either to the chart or to the scroll bar, at random.
           const int key = kKeys[pick(6)];
           const bool onChart = pick(2) == 0;
           note(QKeySequence(key).toString().toStdString() + (onChart ? " on the chart" : " on the scroll bar"));
           if (onChart) {
             window().pressOnChart(key);
           } else {
             window().pressOnScrollBar(key);
           }
         }},
        {"toggle-time-axis", [this] {
           window().switchTimeAxis();
           note(window().chart().timeAxis() ? "on" : "off");
         }},
        {"frame-view", [this] {
           // Closes the frame view if it is shown; otherwise opens it from the View menu or by a
           // double click on a random value box.
           if (window().frameViewShown()) {
             note("closed");
             window().closeFrameView();
           } else if (pick(2) == 0) {
             note("by View > Frame");
             window().openFrameView();
           } else {
             const int field = pick(kFieldCount);
             note("by a double click on box " + std::to_string(field));
             window().doubleClickValue(field);
           }
         }},
        {"pick-passed-over", [this] {
           // Picks a row of the frame view's list, which checkInvariants then matches against the
           // passed-over frames or the record.
           const int row = pick(static_cast<int>(window().frameList().size()));
           note(std::to_string(row));
           window().pickInFrameList(row);
         }},
    };
  }

  // One to three draws from the pool, with repeats dropped: drawing p60, p60 and empty gives two
  // paths. Only the file names go into the step text.
  void openChosen() {
    std::vector<std::string> chosen;
    const int n = 1 + pick(3);
    for (int k = 0; k < n; ++k) {
      const std::string& path = pool_[static_cast<std::size_t>(pick(static_cast<int>(pool_.size())))];
      if (std::find(chosen.begin(), chosen.end(), path) == chosen.end()) chosen.push_back(path);
    }
    QStringList paths;
    for (const std::string& p : chosen) {
      paths.push_back(q(p));
      note(std::filesystem::path(p).filename().string());
    }
    dialog_.choose(paths);
    window().open();
    decoded(chosen);
  }

  // The window decoded this selection as a new run: so does the core, alone.
  void decoded(std::vector<std::string> chosen) {
    if (tnc_.joinable()) tnc_.join();
    live_ = false;
    selection_ = sortedSelection(std::move(chosen));
    shown_ = referenceOf(selection_);
  }

  // The cache key is the paths joined by newlines. A live run's log is decoded afresh even when
  // its key is known, since the window is compared against the file as it is now.
  std::shared_ptr<Reference> referenceOf(const std::vector<std::string>& selection) {
    std::string key;
    for (const auto& p : selection) key += p + '\n';
    if (!live_ && references_.count(key)) return references_[key];
    auto ref = std::make_shared<Reference>();
    DecodingState core;
    // Decoded into a DecodingState of its own, so nothing the window has done can reach the
    // reference.
    ref->run = decodeRun(core, selection);
    ref->count = core.recordCount;
    ref->records = test::recordsOf(core, core.recordCount);
    // Each record's bytes are copied out of the core's table into a vector of the reference's own.
    for (int r = 1; r <= core.recordCount; ++r) {
      const auto frame = core.RecordTable.frame(r);
      ref->frames.emplace_back(frame.begin(), frame.end());
    }
    references_[key] = ref;
    return ref;
  }

  // The export's file is removed first, so only a file written by this step can pass. The expected
  // CSV is the core's records written by the same writer with the same arguments.
  void writeCsv() {
    const std::string target =
        state_->currentInputPath.empty() ? std::string() : exportPathFor(state_->currentInputPath, ".csv");
    if (!target.empty()) std::filesystem::remove(target);
    window().exportCsv();
    if (target.empty() || !shown_) return;
    std::ostringstream want;
    velmora4::writeCsv(want, catalogueCaptions(), shown_->records, ".");
    if (!std::filesystem::exists(target)) {
      exportFailure_ = "no CSV written at " + target + "; status: " + window().status().toStdString();
    } else if (test::readFile(target) != want.str()) {
      exportFailure_ = "the CSV at " + target + " differs from the core's for the same run";
    }
  }

  // The frames whose centres the chart's view holds, as the whole run's CSV writes them.
  void writeShownCsv() {
    const auto [from, to] = window().chart().visibleRows();
    const int n = shown_ ? shown_->count : 0;
    std::size_t first = 0;
    std::size_t last = 0;
    for (int r = 1; r <= n; ++r) {
      if (r < from - 1e-9 || r > to + 1e-9) continue;
      if (first == 0) first = static_cast<std::size_t>(r);
      last = static_cast<std::size_t>(r);
    }
    note(std::to_string(from) + ".." + std::to_string(to));
    // Where logs overlap in time, the frames in view are several runs, named by their times.
    const ShownFrames frames = window().chart().shownFrames();
    // When the view holds several runs and knows their times, the file name takes a time span
    // instead of record numbers.
    const bool runs = frames.runs.size() > 1 && frames.timesMs;
    const std::string name = runs ? timeSpanSuffix(frames.timesMs->first, frames.timesMs->second)
                                  : "_" + std::to_string(first) + "-" + std::to_string(last);
    // No target at all when there is no input file or no record centre in view; the window must
    // then give the matching status instead of a file.
    const std::string target = state_->currentInputPath.empty() || first == 0
                                   ? std::string()
                                   : exportPathFor(state_->currentInputPath, name + ".csv");
    if (!target.empty()) std::filesystem::remove(target);
    window().exportShownCsv();
    const QString status = window().status();
    if (state_->currentInputPath.empty()) {
      if (status != "no input file") exportFailure_ = "shown frames without an input: " + status.toStdString();
      return;
    }
    if (target.empty()) {
      if (status != "the chart shows no frames") exportFailure_ = "no frames in view, yet: " + status.toStdString();
      return;
    }
    std::vector<TelemetryRecord> records;
    // The expected records are gathered run by run, or as the single range first..last.
    for (const RowRange& run : runs ? frames.runs : std::vector<RowRange>{{static_cast<int>(first), static_cast<int>(last)}}) {
      for (int r = run.first; r <= run.last; ++r) records.push_back(shown_->records[static_cast<std::size_t>(r - 1)]);
    }
    std::ostringstream want;
    velmora4::writeCsv(want, catalogueCaptions(), records, ".");
    if (!std::filesystem::exists(target)) {
      exportFailure_ = "no CSV of the shown frames at " + target + "; status: " + status.toStdString();
    } else if (test::readFile(target) != want.str()) {
      exportFailure_ = "the CSV at " + target + " differs from the core's records " + std::to_string(first) + ".." +
                       std::to_string(last);
    }
  }

  // Save Chart As… to a PNG, an SVG, another name of a log of the run, or cancelled.
  void saveChartAs() {
    // Kind 0 saves a PNG, 1 an SVG, 2 a hard link to a regular log of the selection, and 3
    // cancels. Without a regular log, kind 2 keeps the name chart.png and is checked as an
    // ordinary PNG save.
    const int kind = pick(4);
    const QString before = window().status();
    std::string path = dir_.file(kind == 1 ? "shots/chart.svg" : "shots/chart.png");
    std::string input;
    const auto regular = std::find_if(selection_.begin(), selection_.end(),
                                      [](const std::string& p) { return std::filesystem::is_regular_file(p); });
    if (kind == 2 && regular != selection_.end()) {
      input = *regular;
      path = dir_.file("shots/another-name.png");
      std::filesystem::remove(path);
      // The new name is a second name of the log itself, so writing the chart there would change
      // the log; the window must refuse and leave its bytes unchanged.
      std::filesystem::create_hard_link(input, path);
    }
    note(kind == 3 ? "(cancelled)" : path);
    // Removed first, so the existence and size checks can only see what this step wrote.
    std::filesystem::remove(kind == 1 ? dir_.file("shots/chart.svg") : dir_.file("shots/chart.png"));
    const std::string inputBytes = input.empty() ? std::string() : test::readFile(input);
    // A cancel queues no answer for the fake save dialog.
    if (kind != 3) saveDialog_.answers.push_back({q(path), kChartImageFilters[0]});
    window().saveChartAs();
    const QString status = window().status();
    if (kind == 3) {
      if (status != before || std::filesystem::exists(path)) exportFailure_ = "a cancelled Save Chart As wrote or told";
    } else if (!input.empty()) {
      if (!status.startsWith("would overwrite the input ") || test::readFile(input) != inputBytes) {
        exportFailure_ = "the chart went over the log " + input + "; status: " + status.toStdString();
      }
    } else if (status != q(path) + " has been written") {
      exportFailure_ = "Save Chart As to " + path + " told " + status.toStdString();
    } else if (kind == 1) {
      QXmlStreamReader xml(QByteArray::fromStdString(test::readFile(path)));
      while (!xml.atEnd() && !xml.isStartElement()) xml.readNext();
      if (xml.name() != u"svg") exportFailure_ = "the SVG at " + path + " has no <svg> root";
    } else if (QImageReader(q(path)).size() != window().chart().viewport()->size() + QSize(0, kChartCaptionHeight)) {
      exportFailure_ = "the PNG at " + path + " is not of the chart's size under its caption";
    }
  }

  // Connect to a TNC that sends a few frames and drops the line; or Disconnect.
  void connectOrDisconnect() {
    // With a live session open, the same command acts as Disconnect.
    if (form_->liveSession()) {
      note("(disconnect)");
      window().connect();
      if (tnc_.joinable()) tnc_.join();
      return;
    }
    if (tnc_.joinable()) tnc_.join();
    server_ = std::make_unique<test::KissServer>();
    // Each connection logs to a new file, live1.kss, live2.kss and so on.
    const std::string log = dir_.file("live" + std::to_string(++liveRuns_) + ".kss");
    tncDialog_.answer = {QStringLiteral("127.0.0.1"), static_cast<quint16>(server_->port()), q(log)};
    // The thread waits up to 5000 ms for the window to connect, sends the seven frames, and then
    // drops the line.
    tnc_ = std::thread([this] {
      if (!server_->accept(5000)) return;
      server_->send(tncLog_, 50, 0);
      server_->dropClient();
    });
    window().connect();
    // Until the line drops and every frame is in the view.
    QElapsedTimer t;
    t.start();
    const auto allIn = [this] { return form_->runController().liveRunBegun() && state_->recordCount >= 7; };
    while (!allIn() && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    tnc_.join();
    form_->refreshLiveView();
    // live_ is set before referenceOf runs, so it decodes the file just written and does not use a
    // cached entry.
    live_ = true;
    selection_ = {log};
    shown_ = referenceOf(selection_);
  }

  // The close request, now or during the next decoding; then the program is started again.
  void closeAtSomeMoment() {
    // Half the time the close is queued on a zero timer before big.kss is opened, so it arrives
    // from the event loop while the 12000 frames are being decoded.
    if (pick(2) == 0 && !pool_.empty()) {
      note("during an open of big.kss");
      QTimer::singleShot(0, form_.get(), [this] { form_->close(); });
      dialog_.choose({q(dir_.file("big.kss"))});
      window().open();
    } else {
      form_->close();
    }
    // After the close the run controller must be stopping and Open disabled; then a new window
    // takes over.
    if (form_->runController().phase() != RunPhase::Stopping || window().enabled("MenuFileOpen")) {
      exportFailure_ = "a closed window still takes commands";
    }
    if (tnc_.joinable()) tnc_.join();
    startProgram();
  }

  QPoint chartPoint() {
    QWidget* viewport = window().chart().viewport();
    // x lies 40 pixels or more inside either edge, and y is in the middle. A viewport 60 pixels
    // wide gives pick(1), so x = 40.
    return {40 + pick(std::max(1, viewport->width() - 80)), viewport->height() / 2};
  }

  // A synthetic event sent straight to the viewport, its global position mapped from the local
  // one.
  void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QWidget* viewport = window().chart().viewport();
    QMouseEvent event(type, QPointF(at), viewport->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
  }

  // Processes events until ms milliseconds have passed, at most 10 ms at a time.
  static void pump(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }

  // The seed followed by numbered steps, enough to replay the journey with VELMORA4_JOURNEY_SEEDS.
  std::string journeyText(const std::string& what) const {
    std::ostringstream os;
    os << "seed " << seed_ << ", " << what << "\nsteps:\n";
    for (std::size_t i = 0; i < steps_.size(); ++i) os << "  " << i + 1 << ". " << steps_[i] << "\n";
    return os.str();
  }

  bool fail(const std::string& what) {
    ADD_FAILURE() << journeyText("after step " + std::to_string(steps_.size()) + ": " + what);
    return false;
  }

  // The export checks made during the step are reported first; then come the window's commands and
  // settings, the layout, the charted fields, the counter, the value boxes, the colours, the frame
  // view and the chart.
  bool checkInvariants() {
    if (!exportFailure_.empty()) return fail(exportFailure_);
    const Form1& f = *form_;
    const test::WindowDriver& w = *window_;
    const int n = state_->recordCount;
    // Every command can act between steps: nothing is decoding, and the window is open.
    if (!w.enabled("MenuFileOpen") || !w.enabled("WriteCSVFile") || !w.enabled("WriteTLMFile") ||
        !w.enabled("WriteCSVFileShown") || !w.enabled("SaveChartAs") ||
        !w.screenshotEnabled() || !w.enabled("MenuFileConnect")) {
      return fail("a command is disabled while it can act");
    }
    // The chart's axis is the one conf.ini remembers, the file's other line kept; with it on, a
    // run with stamps (every log of the pool has them) is drawn on time.
    const std::string settings = test::readFile(dir_.file("conf.ini"));
    // conf.ini must begin with its original text, and its remembered axis, off when absent, must
    // match the chart and the checked state of its action.
    if (settings.rfind(settingsText_, 0) != 0 || parseSettings(settings, {}).timeAxis.value_or(false) != w.chart().timeAxis() ||
        w.chart().timeAxisAction()->isChecked() != w.chart().timeAxis()) {
      return fail("the time axis is " + std::string(w.chart().timeAxis() ? "on" : "off") + ", conf.ini reads " + settings);
    }
    // Only checked when the chart holds the whole decoded run and the run is not live.
    if (w.chart().timeAxis() && w.chart().rowCount() > 0 && w.chart().rowCount() == n && !live_ &&
        !w.chart().timeAxisShown()) {
      return fail("the time axis is on, yet the chart counts frames");
    }
    if (!layoutFollowsTheSize()) return false;
    if (!chartedAgree(settings)) return false;
    if ((w.commandText("MenuFileConnect") == "Disconnect") != (f.liveSession() != nullptr)) {
      return fail("Connect reads " + w.commandText("MenuFileConnect").toStdString() + " against the live state");
    }
    // shown_ stays empty until the first decode of this window, and checking stops there.
    if (!shown_) {  // nothing decoded since the start
      if (!w.counter().isEmpty() || n != 0) return fail("a run is shown before any was decoded");
      return true;
    }
    if (n != shown_->count) {
      return fail("recordCount " + std::to_string(n) + ", the core alone gives " + std::to_string(shown_->count));
    }
    const int p = w.position();
    const QString counter = w.counter();
    // An empty run reads "#0 / 0". Otherwise the counter must be counterText of the position, and
    // the position must lie within 1..n.
    if (n == 0 ? counter != "#0 / 0" : (counter != counterText(p, n) || p < 1 || p > n)) {
      return fail("the counter reads " + counter.toStdString() + " at position " + std::to_string(p) + " of " + std::to_string(n));
    }
    if (w.chart().rowCount() != n) return fail("the chart holds " + std::to_string(w.chart().rowCount()) + " rows");
    for (int i = 0; i < kFieldCount; ++i) {
      const QString box = w.value(i);
      QString want;
      if (n > 0) {
        // The box must read the field's valueText for the shown record, or be empty when valueText
        // gives nothing or the run is empty.
        const auto text = valueText(FieldCatalogue[static_cast<std::size_t>(i)].kind,
                                    shown_->records[static_cast<std::size_t>(p - 1)].values[static_cast<std::size_t>(i)], ".");
        want = q(text.value_or(""));
      }
      if (box != want) {
        return fail("box " + std::to_string(i) + " reads " + box.toStdString() + ", record " + std::to_string(p) +
                    " gives " + want.toStdString());
      }
    }
    if (!coloursAgree(p)) return false;
    if (!frameViewAgrees(p, n)) return false;
    return chartFollows(p, n);
  }

  // Whatever the size, the field grid stays where the layout puts it and the scroll bar keeps its
  // distance from the lower right corner.
  bool layoutFollowsTheSize() {
    const test::WindowDriver& w = *window_;
    const QSize client = form_->centralWidget()->size();
    const QRect scroll = w.widget<QWidget>("HScroll1")->geometry();
    const QRect grid = w.widget<QWidget>("Text1_0")->geometry();
    // The first value box is fixed at (136, 8, 49, 19). The scroll bar stands at (584, 616) for a
    // 678x647 client area and moves with its size: a 978x847 area puts it at (884, 816).
    if (grid != QRect(136, 8, 49, 19) || scroll.topLeft() != QPoint(584, 616) + QPoint(client.width() - 678, client.height() - 647)) {
      return fail("at " + std::to_string(client.width()) + "x" + std::to_string(client.height()) +
                  " the scroll bar stands at " + std::to_string(scroll.x()) + "," + std::to_string(scroll.y()));
    }
    return true;
  }

  // The chart holds the fields whose captions are on; a closed window left them in conf.ini,
  // and the next one charts them at the end of its first file.
  bool chartedAgree(const std::string& settings) {
    const test::WindowDriver& w = *window_;
    const std::vector<int> charted = w.chartedFields();
    // The chart's field count is compared only while some caption is on.
    if (!charted.empty() && w.chart().fieldCount() != static_cast<int>(charted.size())) {
      return fail("the chart holds " + std::to_string(w.chart().fieldCount()) + " fields, " +
                  std::to_string(charted.size()) + " captions are on");
    }
    // Until the first run is shown, this is recomputed every step. Clicked captions win, then the
    // fields conf.ini remembers in sorted order, else field 0.
    if (!shown_) {
      std::vector<int> remembered = parseSettings(settings, {}).chartFields;
      std::sort(remembered.begin(), remembered.end());
      // Fields clicked before the first run are the ones it charts.
      expectedAfterOpen_ = !charted.empty() ? charted : remembered.empty() ? std::vector<int>{0} : remembered;
    } else if (!expectedAfterOpen_.empty()) {
      if (charted != expectedAfterOpen_) return fail("the first run of this window charts other fields than conf.ini kept");
      expectedAfterOpen_.clear();  // from here on the user's clicks decide
    }
    return true;
  }
  // The fields the first run of this window must chart; it is empty once that has been checked.
  std::vector<int> expectedAfterOpen_;

  // The frame view shows the shown record's bytes, or the passed-over frame chosen in its list,
  // and lists those of the run (a live run's are not listed).
  bool frameViewAgrees(int position, int n) {
    const test::WindowDriver& w = *window_;
    const QStringList rows = w.frameList();
    const std::vector<PassedOverInRun>& passedOver = shown_->run.passedOver;
    // The list holds the record's row, one row per passed-over frame, and one note when none was
    // passed over or some were left out. Three passed over with none left out gives 4 rows.
    const std::size_t notes = passedOver.empty() || shown_->run.passedOverLeftOut > 0 ? 1 : 0;
    if (!live_ && static_cast<std::size_t>(rows.size()) != 1 + passedOver.size() + notes) {
      return fail("the frame view lists " + rows.join(" | ").toStdString() + " for " +
                  std::to_string(passedOver.size()) + " passed-over frames");
    }
    const QString title = w.frameTitle();
    const QString lines = w.frameLines().join(QLatin1Char('\n')) + QLatin1Char('\n');
    for (std::size_t k = 0; !live_ && k < passedOver.size(); ++k) {
      // A title that starts with a passed-over frame's row followed by a dash means that frame is
      // chosen, and its bytes must be shown.
      if (!title.startsWith(rows[static_cast<qsizetype>(k + 1)] + QStringLiteral(" \u2014"))) continue;
      if (lines != dumped(passedOver[k].frame.bytes)) return fail("the frame view shows other bytes for " + title.toStdString());
      return true;
    }
    if (n == 0) {
      if (title != "No record is shown" || !w.frameLines().isEmpty()) return fail("the frame view shows " + title.toStdString());
      return true;
    }
    if (!title.startsWith(QStringLiteral("record %1: ").arg(position)) ||
        lines != dumped(shown_->frames[static_cast<std::size_t>(position - 1)])) {
      return fail("the frame view shows " + title.toStdString() + ", not record " + std::to_string(position));
    }
    return true;
  }

  // The chart marks the shown record whenever it is in view, and its caption line tells the
  // frames in view: a run of records, or where logs overlap in time, their count.
  bool chartFollows(int position, int n) {
    const FieldChart& chart = window().chart();
    const ShownFrames shown = chart.shownFrames();
    // The shown record is in view when it lies in any run of records the chart shows.
    const bool within = n > 0 && std::any_of(shown.runs.begin(), shown.runs.end(), [&](const RowRange& run) {
      return position >= run.first && position <= run.last;
    });
    const RowRange inView = chart.shownRows();
    if (within != chart.cursorShown()) {
      return fail(std::string("the cursor is ") + (chart.cursorShown() ? "shown" : "hidden") + " at record " +
                  std::to_string(position) + ", in view " + std::to_string(inView.first) + "-" + std::to_string(inView.last));
    }
    if (within && chart.cursorRow() != position) return fail("the cursor marks record " + std::to_string(chart.cursorRow()));
    const QString statistics = window().chartStatistics();
    QString want;
    // One run reads "#first-last: " and several read "N frames "; an empty run or nothing in view
    // must leave the statistics empty.
    if (n > 0 && shown.runs.size() == 1) want = QStringLiteral("#%1-%2: ").arg(inView.first).arg(inView.last);
    if (n > 0 && shown.runs.size() > 1) want = QStringLiteral("%1 frames ").arg(shown.count);
    if (!statistics.startsWith(want) || statistics.isEmpty() != want.isEmpty()) {
      return fail("the statistics read " + statistics.toStdString());
    }
    return true;
  }

  // Each value box is coloured by its value's level, the selected one highlighted when in range.
  bool coloursAgree(int position) {
    const test::WindowDriver& w = *window_;
    const std::vector<int> charted = w.chartedFields();
    // Unselected boxes are F0F0F0 when nothing is charted and white otherwise; valueBoxColour
    // combines this with the level and the selection.
    const QColor plain = charted.empty() ? QColor(0xF0, 0xF0, 0xF0) : QColor(0xFF, 0xFF, 0xFF);
    for (std::size_t i = 0; i < kFieldCount; ++i) {
      // An empty run counts every box as Normal.
      const LimitLevel level = shown_->count == 0 ? LimitLevel::Normal
                                                  : limits_.level(i, shown_->records[static_cast<std::size_t>(position - 1)].values[i]);
      const bool highlighted = std::find(charted.begin(), charted.end(), static_cast<int>(i)) != charted.end();
      const QColor want = valueBoxColour(highlighted, level, plain);
      const QColor got = w.valueColour(static_cast<int>(i));
      if (got != want) {
        return fail("box " + std::to_string(i) + " is " + got.name().toStdString() + ", its level and selection give " +
                    want.name().toStdString());
      }
    }
    return true;
  }

  std::uint64_t seed_;
  std::mt19937_64 rng_;
  // Read by the member initializer before the constructor body sets 60, so the destructor can put
  // it back.
  int doubleClickInterval_ = QGuiApplication::styleHints()->mouseDoubleClickInterval();
  test::TempDir dir_;
  std::vector<std::string> pool_;
  std::string settingsText_;
  FieldLimits limits_;
  test::Bytes tncLog_;
  test::FakeOpenDialog dialog_;
  test::FakeMessageBoxes boxes_;
  test::FakeSaveDialog saveDialog_;
  JourneyStarter starter_;
  test::FixedTncDialog tncDialog_;
  // Created by connectOrDisconnect and used from tnc_, which is joined before it is replaced or
  // destroyed.
  std::unique_ptr<test::KissServer> server_;
  std::thread tnc_;
  int liveRuns_ = 0;
  std::unique_ptr<DecodingState> state_;
  std::unique_ptr<Form1> form_;
  std::unique_ptr<test::WindowDriver> window_;
  std::vector<Action> actions_;
  std::vector<std::string> steps_;
  std::vector<std::string> selection_;
  std::shared_ptr<Reference> shown_;
  std::map<std::string, std::shared_ptr<Reference>> references_;
  bool live_ = false;
  std::string exportFailure_;
  // Static, so the signal handler can reach it without a Journey object.
  static inline std::string crashLog_;
};

// A crash prints the seed and the steps that led to it, then ends as it would have.
void printJourneyAndDie(int signal) {
  const std::string& log = Journey::crashLog();
  // write is used because it can be called from a signal handler, which stream output cannot; its
  // result is ignored.
  if (::write(STDERR_FILENO, log.data(), log.size()) < 0) {}
  // With the default action back in place, raising the signal again ends the process as the crash
  // itself would have.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

std::vector<std::uint64_t> journeySeeds() {
  std::vector<std::uint64_t> seeds;
  // A comma-separated list of seeds, each read with stoull; without it, five fixed seeds are used.
  if (const char* env = std::getenv("VELMORA4_JOURNEY_SEEDS")) {
    std::stringstream in(env);
    std::string item;
    while (std::getline(in, item, ',')) seeds.push_back(std::stoull(item));
    return seeds;
  }
  return {101, 202, 303, 404, 505};
}

int journeySteps() {
  const char* env = std::getenv("VELMORA4_JOURNEY_STEPS");
  // Defaults to 300 steps a journey.
  return env ? std::atoi(env) : 300;
}

class RandomJourney : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(RandomJourney, TheWindowTheExportsAndTheCoreAgreeAfterEveryStep) {
  // The crash handlers are installed only for the journey, and the default action is restored
  // afterwards.
  for (const int signal : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE}) std::signal(signal, printJourneyAndDie);
  Journey journey(GetParam());
  // The result is not looked at, since fail has already reported a failure through ADD_FAILURE.
  journey.run(journeySteps());
  for (const int signal : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE}) std::signal(signal, SIG_DFL);
}

// Each seed becomes its own test, named like seed101.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomJourney, ::testing::ValuesIn(journeySeeds()),
                         [](const auto& info) { return "seed" + std::to_string(info.param); });

}  // namespace
}  // namespace velmora4
