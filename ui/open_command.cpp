// File > Open: choose log files, keep them in sorted order, and decode them as one run while
// the window stays responsive.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QLabel>
#include <QScrollBar>

#include "batch.h"
#include "decode_summary.h"
#include "field_chart.h"
#include "form1.h"
#include "view_texts.h"

namespace velmora4 {
namespace {

constexpr int kYieldIntervalMs = 20;

const QStringList kFileFilters{QStringLiteral("Log Files (*.kss)"), QStringLiteral("Text Files (*.txt)"),
                               QStringLiteral("All Files (*)")};

std::vector<std::string> encodedPaths(const QStringList& paths) {
  std::vector<std::string> encoded;
  for (const QString& path : paths) encoded.push_back(QFile::encodeName(path).toStdString());
  return encoded;
}

}  // namespace

void Form1::beginRun() {
  InitFieldCatalogue();
  for (QLineEdit* box : Text1) box->clear();
  state_.recordCount = 0;
}

// Each item shows the path and keeps its bytes, which need not be valid text.
void Form1::setSelection(std::vector<std::string> paths) {
  List3->clear();
  for (const std::string& path : sortedSelection(std::move(paths))) {
    auto* item = new QListWidgetItem(QFile::decodeName(path.c_str()), List3);
    item->setData(Qt::UserRole, QByteArray::fromStdString(path));
  }
}

void Form1::openFiles(const QStringList& paths) { openFiles(encodedPaths(paths)); }

void Form1::openFiles(std::vector<std::string> paths) {
  if (decoding_ || closing_ || paths.empty()) return;
  setSelection(std::move(paths));
  decodeSelection();
}

// The run shown stays, with its exports, until a new run really starts: a refused or an empty
// choice changes nothing.
void Form1::MenuFileOpen_Click() {
  if (decoding_) return;  // one run at a time
  const OpenDialogAnswer answer = openDialog_->chooseFiles(this, kFileFilters);
  if (closing_) return;  // closed while the dialog was up
  if (answer.outcome == OpenDialogAnswer::Outcome::TooManyFiles) {
    messageBoxes_->show(this, QString::fromLatin1(kCaption),
                        QStringLiteral("Es wurden zu viele Dateien ausgewählt!"), MessageIcon::None);
    return;
  }
  if (answer.outcome == OpenDialogAnswer::Outcome::Chosen) setSelection(encodedPaths(splitSelectionText(answer.fileName)));
  // A cancelled dialog decodes the previous selection again.
  decodeSelection();
}

void Form1::decodeSelection() {
  std::vector<std::string> paths;
  for (int j = 0; j < List3->count(); ++j) paths.push_back(List3->item(j)->data(Qt::UserRole).toByteArray().toStdString());
  if (paths.empty() || closing_) return;

  endLiveRun();  // a new run ends the live one
  beginRun();
  decoding_ = true;
  stopRequested_ = false;
  setCommandsEnabled(false);
  QElapsedTimer sinceYield;
  sinceYield.start();
  DecodeOptions options;
  options.stop = &stopRequested_;
  options.onFrame = [&sinceYield] {
    if (sinceYield.elapsed() >= kYieldIntervalMs) {
      QCoreApplication::processEvents();
      sinceYield.restart();
    }
  };
  BatchHooks hooks;
  hooks.beforeFile = [this](const std::string& path) {
    Text4->setText(QFile::decodeName(path.c_str()));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QCoreApplication::processEvents();
  };
  hooks.afterFile = [this](const std::string&, const FileOutcome&) {
    QApplication::restoreOverrideCursor();
    if (!stopRequested_) endOfFile();
  };
  const RunOutcome run = decodeRun(state_, paths, options, hooks);
  decoding_ = false;
  setCommandsEnabled(true);

  // What went wrong is added to the path of the last file, in one short line.
  QStringList problems;
  for (const auto& [path, reason] : run.failures) {
    problems.push_back(QStringLiteral("cannot read %1: %2")
                           .arg(QFile::decodeName(path.c_str()), QString::fromLocal8Bit(reason.c_str())));
  }
  if (state_.recordCount == 0 && run.failures.empty()) {
    problems.push_back(paths.size() == 1 ? QStringLiteral("the log held no telemetry frame")
                                         : QStringLiteral("the logs held no telemetry frame"));
  }
  const std::string summary = problemSummary(run.counts);
  if (!summary.empty()) problems.push_back(QString::fromStdString(summary));
  if (!problems.isEmpty()) {
    Text4->setText(QFile::decodeName(state_.currentInputPath.c_str()) + QStringLiteral(" \u2014 ") +
                   problems.join(QStringLiteral(", ")));
  }
}

// The window after each decoded file: scroll bar, counter, field 0 and the record shown.
void Form1::endOfFile() {
  const int count = std::min(state_.recordCount, kRecordCapacity);
  if (count == 0) {
    HScroll1->setEnabled(false);
    for (QLineEdit* box : Text1) box->clear();
    Label1->clear();
    setCounter(counterText(0, 0));
    Option1_Click(0);
    Option1[0]->setChecked(true);
    return;
  }
  HScroll1->setEnabled(true);
  setCounter(counterText(HScroll1->value(), count));
  {
    // A new maximum below the position moves it; the view is refreshed once, below.
    const QSignalBlocker quiet(HScroll1);
    HScroll1->setMaximum(count);
  }
  Option1_Click(0);
  Option1[0]->setChecked(true);
  HScroll1_Change();
}

void Form1::setCommandsEnabled(bool enabled) {
  MenuFileOpen->setEnabled(enabled);
  WriteCSVFile->setEnabled(enabled);
  WriteTLMFile->setEnabled(enabled);
  Command1->setEnabled(enabled);
}

}  // namespace velmora4
