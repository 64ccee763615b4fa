// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/socket_platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmora4::sockets {

// Nothing needs setting up here, so the error text is left untouched.
bool start(std::string&) { return true; }

// Each socket is non-blocking and close-on-exec from the start; on failure the -1 is returned as
// the handle and error holds the reason.
Handle open(int family, std::string& error) {
  const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) error = std::strerror(errno);
  return fd;
}

void close(Handle socket) {
  if (socket >= 0) ::close(socket);
}

// Gives poll's count of ready entries, 0 on timeout, or -1 with errno set.
int wait(PollEntry* entries, std::size_t count, int timeoutMs) { return ::poll(entries, count, timeoutMs); }

// A poll with no entries serves as a sleep; a signal may end it early.
void pause(int milliseconds) { ::poll(nullptr, 0, milliseconds); }

int lastError() { return errno; }
std::string message(int error) { return std::strerror(error); }
std::string resolveMessage(int code) { return ::gai_strerror(code); }
// Both are checked because EAGAIN and EWOULDBLOCK may differ on some systems.
bool wouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }
bool connectUnderWay(int error) { return error == EINPROGRESS; }
bool interrupted(int error) { return error == EINTR; }
bool peerGone(int error) { return error == EPIPE || error == ECONNRESET; }
int timedOutError() { return ETIMEDOUT; }
bool hangUpEndsConnection() { return true; }
int unreachableError() { return EHOSTUNREACH; }

// MSG_NOSIGNAL makes a send to a gone peer fail with EPIPE rather than raise SIGPIPE.
long long send(Handle socket, const void* bytes, std::size_t size) { return ::send(socket, bytes, size, MSG_NOSIGNAL); }
long long receive(Handle socket, void* bytes, std::size_t size) { return ::recv(socket, bytes, size, 0); }

Handle accept(Handle listener, sockaddr_storage& address, Length& length) {
  // Reset on each call because accept4 overwrites it with the size of the address it filled in.
  length = sizeof address;
  return ::accept4(listener, reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
}

void setOption(Handle socket, int level, int name, int value) {
  (void)::setsockopt(socket, level, name, &value, sizeof value);
}

// SO_REUSEADDR lets the port be bound again while old connections to it still linger.
void guardListeningPort(Handle listener) { setOption(listener, SOL_SOCKET, SO_REUSEADDR, 1); }

// A non-blocking connect reports its outcome through SO_ERROR, 0 for success; if getsockopt itself
// fails, its own errno is returned instead.
int pendingError(Handle socket) {
  int error = 0;
  socklen_t size = sizeof error;
  if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
  return error;
}

}  // namespace velmora4::sockets
