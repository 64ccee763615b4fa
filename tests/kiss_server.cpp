// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/kiss_server.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

namespace velmora4::test {
namespace {

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}

}  // namespace

KissServer::KissServer() {
  std::string error;
  listener_ = sockets::open(AF_INET, error);
  sockaddr_in address = loopback(0);
  ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(listener_, 4);
  sockets::Length length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
}

KissServer::~KissServer() {
  dropClient();
  for (const sockets::Handle filler : fillers_) sockets::close(filler);
  sockets::close(listener_);
}

bool KissServer::accept(int timeoutMs) {
  sockets::PollEntry p{listener_, POLLIN, 0};
  if (sockets::wait(&p, 1, timeoutMs) <= 0) return false;
  sockaddr_storage address{};
  sockets::Length length = 0;
  client_ = sockets::accept(listener_, address, length);
  if (client_ == sockets::kNone) return false;
  sockets::setOption(client_, IPPROTO_TCP, TCP_NODELAY, 1);
  return true;
}

bool KissServer::send(std::span<const std::uint8_t> bytes, std::size_t piece, int pauseMs) {
  if (piece == 0) piece = bytes.size();
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    // Each piece whole, waiting for room as a blocking send would.
    const std::size_t end = at + std::min(piece, bytes.size() - at);
    for (std::size_t sent = at; sent < end;) {
      const long long n = sockets::send(client_, bytes.data() + sent, end - sent);
      if (n > 0) {
        sent += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && !sockets::wouldBlock(sockets::lastError())) return false;
      sockets::PollEntry p{client_, POLLOUT, 0};
      if (sockets::wait(&p, 1, 10000) <= 0) return false;
    }
    if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
  }
  return true;
}

void KissServer::dropClient() {
  sockets::close(client_);
  client_ = sockets::kNone;
}

bool KissServer::stopAnswering() {
  ::listen(listener_, 0);
  sockaddr_in address = loopback(port_);
  for (int i = 0; i < 16; ++i) {
    std::string error;
    const sockets::Handle filler = sockets::open(AF_INET, error);
    fillers_.push_back(filler);
    if (::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) continue;
    sockets::PollEntry p{filler, POLLOUT, 0};
    if (sockets::wait(&p, 1, 200) == 0) return true;  // this one is left waiting: the queue is full
  }
  return false;
}

}  // namespace velmora4::test
