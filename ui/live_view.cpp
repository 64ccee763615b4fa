// The window's side of a live run: start and end it, and follow the newest record unless the
// user has scrolled back.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QScrollBar>

#include "decode_summary.h"
#include "form1.h"
#include "view_texts.h"

namespace velmora4 {
namespace {
constexpr int kLiveViewIntervalMs = 200;
}  // namespace

int Form1::selectedField() const {
  for (int i = 0; i < kFieldCount; ++i) {
    if (Option1[static_cast<std::size_t>(i)]->isChecked()) return i;
  }
  return -1;
}

void Form1::MenuFileConnect_Click() {
  if (live_) {
    endLiveRun();
    return;
  }
  if (decoding_) return;
  const QString lastFolder = state_.currentInputPath.empty()
                                 ? QDir::homePath()
                                 : QFileInfo(QFile::decodeName(state_.currentInputPath.c_str())).absolutePath();
  const auto chosen = tncDialog_->ask(this, {QStringLiteral("127.0.0.1"), 8001, defaultLiveLogPath(lastFolder)});
  if (!chosen || closing_) return;

  const std::string logPath = QFile::encodeName(chosen->logPath).toStdString();
  liveRunBegun_ = false;
  LiveSession::Hooks hooks;
  // The run shown so far stays, exports and all, until the first record of the live one.
  hooks.onFirstRecord = [this, logPath] {
    beginRun();
    state_.currentInputPath = logPath;  // the exports and screenshots are named after the log
    setSelection({logPath});
    const QSignalBlocker quiet(HScroll1);
    HScroll1->setEnabled(false);  // the new run's view follows its newest record
    liveRunBegun_ = true;
  };
  hooks.onRecords = [this] { liveDirty_ = true; };
  hooks.onStatus = [this](const QString& status) {
    liveStatus_ = status;
    Text4->setText(status);
  };
  live_ = std::make_unique<LiveSession>(state_, *chosen, std::move(hooks));
  QString error;
  if (!live_->start(error)) {
    live_.reset();
    Text4->setText(QStringLiteral("cannot write ") + error);
    return;
  }
  MenuFileConnect->setText(QStringLiteral("Disconnect"));
  if (!liveViewTimer_) {
    liveViewTimer_ = new QTimer(this);
    liveViewTimer_->setInterval(kLiveViewIntervalMs);
    connect(liveViewTimer_, &QTimer::timeout, this, &Form1::refreshLiveView);
  }
  liveViewTimer_->start();
}

void Form1::endLiveRun() {
  if (!live_) return;
  refreshLiveView();
  const QString logPath = live_->connection().logPath;
  live_.reset();
  liveViewTimer_->stop();
  MenuFileConnect->setText(QStringLiteral("Connect to TNC\u2026"));
  Text4->setText(logPath + QStringLiteral(" \u2014 disconnected"));
}

void Form1::refreshLiveView() {
  if (!live_ || !liveDirty_ || !liveRunBegun_) return;
  liveDirty_ = false;
  const int count = std::min(state_.recordCount, kRecordCapacity);
  if (count > 0) {
    // Following the newest record unless the user has scrolled back from it.
    const bool following = !HScroll1->isEnabled() || HScroll1->value() >= HScroll1->maximum();
    {
      const QSignalBlocker quiet(HScroll1);
      HScroll1->setEnabled(true);
      HScroll1->setMaximum(count);
      if (following) HScroll1->setValue(count);
    }
    HScroll1_Change();
    const int field = selectedField();
    if (field < 0) {
      Option1_Click(0);
      Option1[0]->setChecked(true);
    } else {
      ShowFieldChart(field);
    }
  }
  Text4->setText(liveStatusText(liveStatus_, live_->connection().logPath, live_->framesLogged(), live_->logError(),
                                problemSummary(live_->outcome().counts)));
}

}  // namespace velmora4
