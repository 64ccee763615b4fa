// SPDX-License-Identifier: GPL-3.0-or-later
// The few socket calls the TNC link and the replay listener make, the same on every platform:
// POSIX sockets here, Winsock on Windows. Sockets are always non-blocking and never inherited.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#endif

namespace velmora4::sockets {

#ifdef _WIN32
using Handle = SOCKET;
inline const Handle kNone = INVALID_SOCKET;
using PollEntry = WSAPOLLFD;
using Length = int;
#else
using Handle = int;
inline constexpr Handle kNone = -1;
using PollEntry = pollfd;
using Length = socklen_t;
#endif

// Readies the platform's sockets once per process; false, with why, when it cannot.
bool start(std::string& error);
// A stream socket of that family, non-blocking and not inherited; kNone and why when not.
[[nodiscard]] Handle open(int family, std::string& error);
void close(Handle socket);
// poll() over the entries; what it returns (0 when the time passed, below 0 on an error or a
// signal).
int wait(PollEntry* entries, std::size_t count, int timeoutMs);
// Sleeps, or returns early on a signal.
void pause(int milliseconds);

// The calling thread's last socket error, and what the system calls it.
[[nodiscard]] int lastError();
[[nodiscard]] std::string message(int error);
// What getaddrinfo()'s failure `code` means.
[[nodiscard]] std::string resolveMessage(int code);
// Errors that mean "not now": nothing to read or no room to send; a connect under way; a
// signal came.
[[nodiscard]] bool wouldBlock(int error);
[[nodiscard]] bool connectUnderWay(int error);
[[nodiscard]] bool interrupted(int error);
// The other end has gone (reset, or a closed pipe).
[[nodiscard]] bool peerGone(int error);
[[nodiscard]] int timedOutError();
[[nodiscard]] int unreachableError();
// Whether poll()'s POLLHUP means the connection is gone both ways (POSIX), or may mean only
// that the other end has stopped sending (Windows).
[[nodiscard]] bool hangUpEndsConnection();

// What a send or a receive did: bytes, 0 (received: the other end closed), or below 0 (see
// lastError()). A send never raises a signal.
[[nodiscard]] long long send(Handle socket, const void* bytes, std::size_t size);
[[nodiscard]] long long receive(Handle socket, void* bytes, std::size_t size);
// A client waiting on a listening socket, non-blocking and not inherited; kNone when none is.
[[nodiscard]] Handle accept(Handle listener, sockaddr_storage& address, Length& length);
// setsockopt() of an int, for what either platform takes the same way.
void setOption(Handle socket, int level, int name, int value);
// A listener's port is taken again at once after an earlier run (POSIX), and by no other
// program while it listens (Windows, where the POSIX option would let another take it).
void guardListeningPort(Handle listener);

// The error a connect ended with (0: connected).
[[nodiscard]] int pendingError(Handle socket);

}  // namespace velmora4::sockets
