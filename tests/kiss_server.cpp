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

// The backlog of 4 is set here; the port the system chose can only be read back with getsockname
// after the bind, so port() depends on this order.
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

// Closes the client, then every filler opened by stopAnswering, then the listener.
KissServer::~KissServer() {
  dropClient();
  for (const sockets::Handle filler : fillers_) sockets::close(filler);
  sockets::close(listener_);
}

// Polling first makes the call give up after timeoutMs instead of blocking; TCP_NODELAY keeps
// small pieces from being merged before they leave.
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
  // A piece of 0 means one piece of the whole span; 10 bytes in pieces of 4 go out as 4, 4 and 2.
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
      // A zero return or a would-block waits up to 10 s for room; any other error, or that wait
      // timing out, gives false.
      if (n < 0 && !sockets::wouldBlock(sockets::lastError())) return false;
      sockets::PollEntry p{client_, POLLOUT, 0};
      if (sockets::wait(&p, 1, 10000) <= 0) return false;
    }
    // The pause also follows the last piece.
    if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
  }
  return true;
}

void KissServer::dropClient() {
  sockets::close(client_);
  client_ = sockets::kNone;
}

// Shrinks the backlog, then opens up to 16 fillers. A connect that succeeds at once was queued, so
// the loop moves on. The first connect that stays unfinished for 200 ms shows the queue is full.
// Fillers stay open in fillers_ so the queue stays full.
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

// The receive buffer is set before connect, while it can still shape the window offered. An
// in-progress connect gets 10 s to finish cleanly; other failures close the socket, so connected()
// reports false.
KissClient::KissClient(int port, int receiveBuffer) {
  std::string error;
  socket_ = sockets::open(AF_INET, error);
  if (socket_ == sockets::kNone) return;
  if (receiveBuffer > 0) sockets::setOption(socket_, SOL_SOCKET, SO_RCVBUF, receiveBuffer);
  sockaddr_in address = loopback(port);
  if (::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    sockets::PollEntry p{socket_, POLLOUT, 0};
    if (!sockets::connectUnderWay(sockets::lastError()) || sockets::wait(&p, 1, 10000) <= 0 ||
        sockets::pendingError(socket_) != 0) {
      close();
    }
  }
}

KissClient::~KissClient() { close(); }

void KissClient::close() {
  sockets::close(socket_);
  socket_ = sockets::kNone;
}

// Waits in 100 ms slices so the deadline and enough are checked again often. Would-block reads are
// retried; a read of 0 or an error ends the loop. With enough as size ≥ 3 and chunks of 2 and 2,
// the result holds 4 bytes.
KissClient::Bytes KissClient::readUntil(const std::function<bool(const Bytes&)>& enough, int timeoutMs,
                                        const std::function<void(const Bytes&)>& onBytes) {
  Bytes got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::vector<std::uint8_t> buffer(65536);
  while (!enough(got) && std::chrono::steady_clock::now() < deadline) {
    sockets::PollEntry p{socket_, POLLIN, 0};
    if (sockets::wait(&p, 1, 100) <= 0) continue;
    const long long n = sockets::receive(socket_, buffer.data(), buffer.size());
    if (n < 0 && sockets::wouldBlock(sockets::lastError())) continue;
    if (n <= 0) break;
    got.insert(got.end(), buffer.begin(), buffer.begin() + n);
    if (onBytes) onBytes(got);
  }
  return got;
}

// Only the sending side closes; readUntil can still receive.
bool KissClient::stopSending() {
#ifdef _WIN32
  return ::shutdown(socket_, SD_SEND) == 0;
#else
  return ::shutdown(socket_, SHUT_WR) == 0;
#endif
}

}  // namespace velmora4::test
