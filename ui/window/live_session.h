// SPDX-License-Identifier: GPL-3.0-or-later
// A live run from a KISS TNC over TCP, on the window's thread: a timer steps the link, whose
// bytes go through the shared live pipeline (logged, then decoded into the run). A log that
// cannot be written no longer stops the view: the run goes on unlogged, and says so.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <utility>
#include <optional>

#include "io/tnc_link.h"
#include "run/first_record_sink.h"
#include "run/live_recorder.h"

class QWidget;

namespace velmora4 {

struct TncConnection {
  QString host = QStringLiteral("127.0.0.1");
  quint16 port = 8001;
  QString logPath;
};

// Asks for host, port and log file; no value when the user cancels.
class TncDialog {
 public:
  virtual ~TncDialog() = default;
  virtual std::optional<TncConnection> ask(QWidget* parent, const TncConnection& defaults) = 0;
};

class QtTncDialog final : public TncDialog {
 public:
  std::optional<TncConnection> ask(QWidget* parent, const TncConnection& defaults) override;
};

// What the Connect dialog tells of a log path that names an existing log, which the live run
// appends to: "appending to an existing log of N frames" (stamps aside, as "frames logged"
// counts them). A log beyond kCountedLogBytes is told by its size instead ("... of N MB"), so
// that the dialog never waits long on a huge file; empty when there is no such file.
inline constexpr std::int64_t kCountedLogBytes = 32 << 20;
[[nodiscard]] QString existingLogNote(const QString& path);

// A new log's default name: the current UTC date and time, in `folder`.
[[nodiscard]] QString defaultLiveLogPath(const QString& folder);

class LiveSession final : public QObject {
 public:
  struct Hooks {
    std::function<void()> onFirstRecord;  // before the first record is stored
    // Records came since the view was last brought up to date: at most about five times a
    // second, so a fast TNC never floods the window with redraws.
    std::function<void()> onViewDue;
    std::function<void(const QString&)> onStatus;  // the connection's state changed
  };
  LiveSession(DecodingState& state, TncConnection connection, Hooks hooks);
  ~LiveSession() override;

  // Opens the log (appending) and connects; false, with the reason, when the log cannot be opened.
  bool start(QString& error);
  void stop();

  [[nodiscard]] const TncConnection& connection() const { return connection_; }
  // The connection's state in the status line's words: "Connected to host:port", ...
  [[nodiscard]] const QString& connectionStatus() const { return status_; }
  // Whether records came since the last call.
  [[nodiscard]] bool takeNewRecords() { return std::exchange(newRecords_, false); }
  [[nodiscard]] std::uint64_t framesReceived() const { return recorder_ ? recorder_->framesReceived() : 0; }
  // Frames whole in the log.
  [[nodiscard]] std::uint64_t framesLogged() const { return recorder_ ? recorder_->framesLogged() : 0; }
  // Why frames are no longer logged, "cannot write PATH: REASON (N frames logged)"; empty
  // while they are.
  [[nodiscard]] QString logFailure() const;
  [[nodiscard]] const FileOutcome& outcome() const;
  [[nodiscard]] bool isConnected() const { return link_ && link_->isConnected(); }

 private:
  void onBytes(std::span<const std::uint8_t> bytes);
  void onEvent(const TncLink::Event& event);
  void tell(const QString& status);

  DecodingState& state_;
  TncConnection connection_;
  Hooks hooks_;
  QTimer steps_;
  QTimer view_;
  bool newRecords_ = false;
  QString status_;
  FirstRecordSink sink_;                 // before the recorder, which writes through it
  std::optional<LiveRecorder> recorder_; // from start() on
  std::unique_ptr<TncLink> link_;
};

}  // namespace velmora4
