// SPDX-License-Identifier: GPL-3.0-or-later
// A small KISS "TNC" for tests: listens on 127.0.0.1 at a free port and sends what it is told.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "io/socket_platform.h"

namespace velmora4::test {

class KissServer {
 public:
  KissServer();  // listening on 127.0.0.1, port chosen by the system
  ~KissServer();
  KissServer(const KissServer&) = delete;
  KissServer& operator=(const KissServer&) = delete;

  [[nodiscard]] int port() const { return port_; }
  // Waits up to `timeoutMs` for a client; false when none came.
  bool accept(int timeoutMs = 10000);
  // Sends the bytes in pieces of `piece` bytes, `pauseMs` apart (each its own TCP segment).
  bool send(std::span<const std::uint8_t> bytes, std::size_t piece = 0, int pauseMs = 0);
  // Drops the client's connection.
  void dropClient();
  // Fills the queue of connections waiting to be accepted, so that a further connect() is
  // left unanswered, as with a TNC that does not accept. False when that could not be done.
  bool stopAnswering();

 private:
  sockets::Handle listener_ = sockets::kNone;
  sockets::Handle client_ = sockets::kNone;
  int port_ = 0;
  std::vector<sockets::Handle> fillers_;
};

// A raw client of a KISS server, on loopback.
class KissClient {
 public:
  using Bytes = std::vector<std::uint8_t>;
  // Connected to `port`, with its receive buffer shrunk to `receiveBuffer` first when not 0;
  // connected() says whether that worked.
  explicit KissClient(int port, int receiveBuffer = 0);
  ~KissClient();
  KissClient(const KissClient&) = delete;
  KissClient& operator=(const KissClient&) = delete;

  [[nodiscard]] bool connected() const { return socket_ != sockets::kNone; }
  // Reads until `enough` says so, the server closes, or the timeout passes; `onBytes` sees all
  // that came so far after each read.
  Bytes readUntil(const std::function<bool(const Bytes&)>& enough, int timeoutMs,
                  const std::function<void(const Bytes&)>& onBytes = {});
  // Closes its own sending side, as "nc -N" does.
  bool stopSending();
  void close();

 private:
  sockets::Handle socket_ = sockets::kNone;
};

}  // namespace velmora4::test
