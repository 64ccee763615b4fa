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

  beginRun();
  const std::string logPath = QFile::encodeName(chosen->logPath).toStdString();
  state_.currentInputPath = logPath;  // the exports and screenshots are named after the log
  setSelection({logPath});
  live_ = std::make_unique<LiveSession>(
      state_, *chosen, [this] { liveDirty_ = true; },
      [this](const QString& status) {
        liveStatus_ = status;
        Text4->setText(status);
      });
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
  live_.reset();
  liveViewTimer_->stop();
  MenuFileConnect->setText(QStringLiteral("Connect to TNC\u2026"));
  Text4->setText(QFile::decodeName(state_.currentInputPath.c_str()) + QStringLiteral(" \u2014 disconnected"));
}

void Form1::refreshLiveView() {
  if (!live_ || !liveDirty_) return;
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
  QString status = liveStatus_ + QStringLiteral(" \u2014 %1 frames logged to %2")
                                     .arg(live_->framesReceived())
                                     .arg(live_->connection().logPath);
  const std::string problems = problemSummary(live_->outcome().counts);
  if (!problems.empty()) status += QStringLiteral(", ") + QString::fromStdString(problems);
  Text4->setText(status);
}

}  // namespace velmora4
