// A live run from a KISS TNC over TCP, on the window's thread: the shared TNC link is stepped
// by a timer without ever waiting, and received frames are logged (flushed per chunk) before
// they are decoded into the run.
#pragma once

#include <QFile>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "kiss_decoder.h"
#include "live_framer.h"
#include "tnc_link.h"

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

class LiveSession final : public QObject {
 public:
  LiveSession(DecodingState& state, TncConnection connection, std::function<void()> onRecords,
              std::function<void(const QString&)> onStatus);
  ~LiveSession() override;

  // Opens the log (appending) and connects; false, with the reason, when the log cannot be opened.
  bool start(QString& error);
  void stop();

  [[nodiscard]] const TncConnection& connection() const { return connection_; }
  [[nodiscard]] std::uint64_t framesReceived() const { return framer_.framesReceived(); }
  [[nodiscard]] const FileOutcome& outcome() const { return stream_.outcome(); }
  [[nodiscard]] bool isConnected() const { return link_ && link_->isConnected(); }

 private:
  void onBytes(std::span<const std::uint8_t> bytes);
  void onEvent(const TncLink::Event& event);

  TncConnection connection_;
  std::function<void()> onRecords_;
  std::function<void(const QString&)> onStatus_;
  QTimer steps_;
  QFile log_;
  LiveFramer framer_;
  KissStream stream_;
  std::unique_ptr<TncLink> link_;
  std::vector<std::uint8_t> framed_;
};

}  // namespace velmora4
