// SPDX-License-Identifier: GPL-3.0-or-later
// A small KISS "TNC" for tests: listens on 127.0.0.1 at a free port and sends what it is told.
#pragma once

#include <cstdint>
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

}  // namespace velmora4::test
