// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/window/live_session.h"

#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>
#include <chrono>
#include <vector>

#include "decoder/kiss_frame_count.h"

namespace velmora4 {
namespace {
// How often the link is looked at; it never waits, so the window stays as quick as ever.
constexpr int kStepIntervalMs = 20;
// New records reach the view at most every 200 ms, however many 20 ms steps bring bytes in
// between.
constexpr int kViewIntervalMs = 200;
}  // namespace

// The name has one-second resolution in UTC ("Z"); two sessions started in the same second in one
// folder get the same path, and the second appends to the first's log.
QString defaultLiveLogPath(const QString& folder) {
  const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd_HHmmss"));
  return folder + QStringLiteral("/velmora4_") + stamp + QStringLiteral("Z.kss");
}

QString existingLogNote(const QString& path) {
  const QFileInfo info(path);
  // No note for an empty path, for something that is not a regular file, or for an empty file; the
  // dialog then hides the label.
  if (path.isEmpty() || !info.isFile() || info.size() == 0) return {};
  const QString note = QStringLiteral("appending to an existing log of %1");
  const auto bySize = [&] {
    // Rounds to the nearest million bytes, at least 1: 1,499,999 bytes give "1 MB", 1,500,000 give
    // "2 MB", and 10,000 give "1 MB".
    return note.arg(QStringLiteral("%1 MB").arg(std::max<qint64>(1, (info.size() + 500'000) / 1'000'000)));
  };
  // Logs larger than kCountedLogBytes, or ones that cannot be opened, are described by size, so
  // typing their path does not stall the dialog with a count.
  if (info.size() > kCountedLogBytes) return bySize();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return bySize();
  KissFrameCount count;
  std::vector<std::uint8_t> buffer(1 << 20);
  // Reads 1 MiB at a time until read returns 0 at the end or -1 on error; after an error, only the
  // bytes read so far are counted.
  for (qint64 got; (got = file.read(reinterpret_cast<char*>(buffer.data()), static_cast<qint64>(buffer.size()))) > 0;) {
    count.feed(std::span(buffer.data(), static_cast<std::size_t>(got)));
  }
  const std::uint64_t frames = count.frames();
  return note.arg(frames == 1 ? QStringLiteral("1 frame") : QStringLiteral("%1 frames").arg(frames));
}

// No connection when the dialog is cancelled or the host or log path is blank after trimming.
std::optional<TncConnection> QtTncDialog::ask(QWidget* parent, const TncConnection& defaults) {
  QDialog dialog(parent);
  dialog.setWindowTitle(QStringLiteral("Connect to TNC"));
  auto* host = new QLineEdit(defaults.host);
  auto* port = new QSpinBox;
  port->setRange(1, 65535);
  port->setValue(defaults.port);
  auto* log = new QLineEdit(defaults.logPath);
  log->setObjectName(QStringLiteral("LogPath"));
  log->setMinimumWidth(320);
  auto* browse = new QPushButton(QStringLiteral("\u2026"));
  QObject::connect(browse, &QPushButton::clicked, &dialog, [&] {
    // The chosen file is appended to, never replaced, so the save dialog does not ask about
    // overwriting it.
    const QString chosen = QFileDialog::getSaveFileName(&dialog, QStringLiteral("Log file"), log->text(),
                                                        QStringLiteral("Log Files (*.kss)"), nullptr,
                                                        QFileDialog::DontConfirmOverwrite);
    if (!chosen.isEmpty()) log->setText(chosen);
  });
  auto* logRow = new QHBoxLayout;
  logRow->addWidget(log);
  logRow->addWidget(browse);
  // An existing log is appended to, never replaced: the dialog says so while its path is typed.
  auto* existing = new QLabel;
  existing->setObjectName(QStringLiteral("ExistingLog"));
  const auto tellExisting = [existing, log] {
    existing->setText(existingLogNote(log->text().trimmed()));
    existing->setVisible(!existing->text().isEmpty());
  };
  // This also fires when the browse button sets the text, so the note follows a chosen file too.
  QObject::connect(log, &QLineEdit::textChanged, existing, tellExisting);
  // Describes the default path before any edit.
  tellExisting();
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* form = new QFormLayout(&dialog);
  form->addRow(QStringLiteral("Host:"), host);
  form->addRow(QStringLiteral("Port:"), port);
  form->addRow(QStringLiteral("Log file:"), logRow);
  form->addRow(QString(), existing);
  form->addRow(buttons);
  if (dialog.exec() != QDialog::Accepted || host->text().trimmed().isEmpty() || log->text().trimmed().isEmpty()) {
    return std::nullopt;
  }
  // The spin box keeps the port in 1..65535, so the cast to quint16 keeps its value.
  return TncConnection{host->text().trimmed(), static_cast<quint16>(port->value()), log->text().trimmed()};
}

LiveSession::LiveSession(DecodingState& state, TncConnection connection, Hooks hooks)
    : state_(state),
      connection_(std::move(connection)),
      hooks_(std::move(hooks)),
      sink_(state, hooks_.onFirstRecord) {
  steps_.setInterval(kStepIntervalMs);
  connect(&steps_, &QTimer::timeout, this, [this] {
    // A zero wait, so each step handles only what is ready and never blocks the window's event
    // loop.
    if (link_) link_->step(std::chrono::milliseconds(0));
  });
  view_.setInterval(kViewIntervalMs);
  connect(&view_, &QTimer::timeout, this, [this] {
    if (newRecords_ && hooks_.onViewDue) hooks_.onViewDue();
  });
}

LiveSession::~LiveSession() { stop(); }

// The log is opened first; when it cannot be, error says why, and neither link nor timers start,
// so stop does nothing.
bool LiveSession::start(QString& error) {
  LogFile log(QFile::encodeName(connection_.logPath).toStdString());
  if (!log.isOpen()) {
    error = connection_.logPath + QStringLiteral(": ") + QString::fromLocal8Bit(log.error().c_str());
    return false;
  }
  // The view stays live when the log fails: the status line says frames are no longer logged.
  recorder_.emplace(state_, sink_, std::move(log), LiveRecorder::AfterLogFailure::KeepDecoding);
  link_ = std::make_unique<TncLink>(
      TncEndpoint{connection_.host.toStdString(), connection_.port},
      [this](std::span<const std::uint8_t> bytes) { onBytes(bytes); },
      [this](const TncLink::Event& event) { onEvent(event); });
  // The first step runs at once instead of after the first 20 ms.
  link_->step(std::chrono::milliseconds(0));
  steps_.start();
  view_.start();
  return true;
}

// Returns at once when never started or already stopped, so the destructor's call after an
// explicit stop does nothing.
void LiveSession::stop() {
  if (!link_) return;
  if (link_->isConnected()) link_->step(std::chrono::milliseconds(0));  // what has arrived is logged first
  // Timers stop before the link is destroyed so no timeout steps it afterwards; the recorder
  // finishes last, once no more bytes can come.
  steps_.stop();
  view_.stop();
  link_.reset();
  recorder_->finish();
}

// Empty before start.
QString LiveSession::logFailure() const {
  return recorder_ ? QFile::decodeName(QByteArray::fromStdString(recorder_->logFailure())) : QString();
}

const FileOutcome& LiveSession::outcome() const {
  static const FileOutcome kNothingYet;
  // A static empty outcome gives a reference that stays valid before start.
  return recorder_ ? recorder_->outcome() : kNothingYet;
}

void LiveSession::onBytes(std::span<const std::uint8_t> bytes) {
  recorder_->receive(bytes);
  // Set for any bytes received, even ones that complete no frame.
  newRecords_ = true;
}

void LiveSession::tell(const QString& status) {
  status_ = status;
  if (hooks_.onStatus) hooks_.onStatus(status);
}

void LiveSession::onEvent(const TncLink::Event& event) {
  // If the link reports an event while it is still being built, link_ is not yet set and the
  // status names no endpoint.
  const QString where = QString::fromStdString(link_ ? link_->endpoint().text() : std::string());
  const QString reason = QString::fromLocal8Bit(event.reason.c_str());
  switch (event.kind) {
    case TncLink::Event::Kind::Connecting:
      tell(QStringLiteral("Connecting to %1\u2026").arg(where));
      break;
    case TncLink::Event::Kind::Connected:
      tell(QStringLiteral("Connected to %1").arg(where));
      break;
    case TncLink::Event::Kind::ConnectFailed:
      tell(QStringLiteral("Cannot connect to %1 (%2); retrying in %3 s").arg(where, reason).arg(event.retrySeconds));
      break;
    case TncLink::Event::Kind::Lost:
      // The recorder learns of the drop before the status line reports it.
      recorder_->connectionLost();
      tell(QStringLiteral("Connection to %1 lost (%2); retrying in %3 s").arg(where, reason).arg(event.retrySeconds));
      break;
  }
}

}  // namespace velmora4
