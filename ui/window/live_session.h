// A live run from a KISS TNC over TCP, on the window's thread with Qt's asynchronous socket:
// received frames are logged (flushed per chunk) before they are decoded into the run.
#pragma once

#include <QFile>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "decoder/kiss_decoder.h"
#include "decoder/live_framer.h"
#include "io/tnc_link.h"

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

// A new log's default name: the current UTC date and time, in `folder`.
[[nodiscard]] QString defaultLiveLogPath(const QString& folder);

// Hands records on to the run's table, but first tells that the first one has come: the
// live run begins there, and the run shown before stays until then.
class FirstRecordSink final : public RecordSink {
 public:
  FirstRecordSink(DecodingState& state, std::function<void()> onFirst)
      : table_(state), onFirst_(std::move(onFirst)) {}
  TelemetryRecord* nextRecord() override;
  void recordDone() override { table_.recordDone(); }

 private:
  TableSink table_;
  std::function<void()> onFirst_;
  bool begun_ = false;
};

class LiveSession final : public QObject {
 public:
  struct Hooks {
    std::function<void()> onFirstRecord;  // before the first record is stored
    std::function<void()> onRecords;
    std::function<void(const QString&)> onStatus;
  };
  LiveSession(DecodingState& state, TncConnection connection, Hooks hooks);
  ~LiveSession() override;

  // Opens the log (appending) and connects; false, with the reason, when the log cannot be opened.
  bool start(QString& error);
  void stop();

  [[nodiscard]] const TncConnection& connection() const { return connection_; }
  [[nodiscard]] std::uint64_t framesReceived() const { return framer_.framesReceived(); }
  // Frames whole in the log. After a failed write nothing more is logged, and the log is cut
  // back to its last whole frame where it can be.
  [[nodiscard]] std::uint64_t framesLogged() const { return framesLogged_; }
  [[nodiscard]] const QString& logError() const { return logError_; }  // empty while logging
  [[nodiscard]] const FileOutcome& outcome() const { return stream_.outcome(); }
  [[nodiscard]] bool isConnected() const { return link_ && link_->isConnected(); }

 private:
  void onBytes(std::span<const std::uint8_t> bytes);
  void onEvent(const TncLink::Event& event);

  void writeLog(std::uint64_t framesEnded);

  TncConnection connection_;
  Hooks hooks_;
  QTimer steps_;
  QFile log_;
  std::uint64_t framesLogged_ = 0;
  qint64 wholeFramesSize_ = 0;  // the log's size up to the end of its last whole frame
  QString logError_;
  LiveFramer framer_;
  FirstRecordSink sink_;  // before the stream, which writes through it
  KissStream stream_;
  std::unique_ptr<TncLink> link_;
  std::vector<std::uint8_t> framed_;
};

}  // namespace velmora4
