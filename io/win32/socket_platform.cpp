// SPDX-License-Identifier: GPL-3.0-or-later
// Winsock: started once, its errors worded by the system, sockets made non-inheritable and
// non-blocking by hand.
#include "io/socket_platform.h"

#include <algorithm>
#include <mutex>

#include "io/win32/system_text.h"

namespace velmora4::sockets {

// The header's FIONBIO is an unsigned constant; the call takes a long.
const long kNonBlockingIo = static_cast<long>(FIONBIO);

// Winsock 2.2 is started at most once per process, under call_once, and its result is kept. Every
// later call reads that stored result, so a failed start is never retried and the error is filled
// in again on each call, worded by the system.
bool start(std::string& error) {
  static std::once_flag once;
  static int started = -1;
  std::call_once(once, [] {
    WSADATA data{};
    started = ::WSAStartup(MAKEWORD(2, 2), &data);
  });
  if (started != 0) error = win32::systemMessage(static_cast<unsigned long>(started));
  return started == 0;
}

// Inheritance is ruled out at creation by the flag. The socket is then switched to non-blocking,
// and if that fails it is closed before kNone is returned, so the caller never gets back a
// blocking socket.
Handle open(int family, std::string& error) {
  if (!start(error)) return kNone;
  const SOCKET socket = ::WSASocketW(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (socket == INVALID_SOCKET) {
    error = message(lastError());
    return kNone;
  }
  u_long nonBlocking = 1;
  if (::ioctlsocket(socket, kNonBlockingIo, &nonBlocking) != 0) {
    error = message(lastError());
    ::closesocket(socket);
    return kNone;
  }
  return socket;
}

void close(Handle socket) {
  if (socket != INVALID_SOCKET) ::closesocket(socket);
}

// WSAPoll is not handed an empty set: with no entries the call only sleeps and reports nothing
// ready. A timeout of -1 cast to DWORD is INFINITE, so it waits for ever, as poll does.
int wait(PollEntry* entries, std::size_t count, int timeoutMs) {
  if (count == 0) {
    ::Sleep(static_cast<DWORD>(timeoutMs));
    return 0;
  }
  return ::WSAPoll(entries, static_cast<ULONG>(count), timeoutMs);
}

void pause(int milliseconds) { ::Sleep(static_cast<DWORD>(milliseconds)); }

int lastError() { return ::WSAGetLastError(); }
// The words the POSIX build prints for the errors a TNC link meets, so that a station's logs
// read the same on both systems; the rest as the system words them.
std::string message(int error) {
  switch (error) {
    case WSAECONNREFUSED: return "Connection refused";
    case WSAETIMEDOUT: return "Connection timed out";
    case WSAECONNRESET: return "Connection reset by peer";
    case WSAECONNABORTED: return "Software caused connection abort";
    case WSAEHOSTUNREACH: return "No route to host";
    case WSAENETUNREACH: return "Network is unreachable";
    case WSAENETDOWN: return "Network is down";
    case WSAEADDRINUSE: return "Address already in use";
    case WSAEADDRNOTAVAIL: return "Cannot assign requested address";
    case WSAEACCES: return "Permission denied";
    case WSAHOST_NOT_FOUND: return "Name or service not known";
    case WSATRY_AGAIN: return "Temporary failure in name resolution";
    case WSANO_DATA: return "No address associated with hostname";
    // Any other code goes to the system's message table, which holds the Winsock numbers too.
    default: return win32::systemMessage(static_cast<unsigned long>(error));
  }
}
// getaddrinfo() fails with the socket errors themselves here.
std::string resolveMessage(int code) { return message(code); }
bool wouldBlock(int error) { return error == WSAEWOULDBLOCK; }
// A non-blocking connect on Winsock reports WSAEWOULDBLOCK where POSIX gives in-progress, so both
// count as under way.
bool connectUnderWay(int error) { return error == WSAEWOULDBLOCK || error == WSAEINPROGRESS; }
bool interrupted(int error) { return error == WSAEINTR; }
bool peerGone(int error) { return error == WSAECONNRESET || error == WSAECONNABORTED || error == WSAESHUTDOWN; }
int timedOutError() { return WSAETIMEDOUT; }
bool hangUpEndsConnection() { return false; }
int unreachableError() { return WSAEHOSTUNREACH; }

// The length is an int here. Each call is capped at 1u << 30 (1073741824 bytes), and the count
// returned may be less than size, so the caller must loop.
long long send(Handle socket, const void* bytes, std::size_t size) {
  const int chunk = static_cast<int>(std::min<std::size_t>(size, 1u << 30));
  return ::send(socket, static_cast<const char*>(bytes), chunk, 0);
}

long long receive(Handle socket, void* bytes, std::size_t size) {
  const int chunk = static_cast<int>(std::min<std::size_t>(size, 1u << 30));
  return ::recv(socket, static_cast<char*>(bytes), chunk, 0);
}

// length is reset to the full buffer size before each call, since accept writes the address's real
// length into it. Non-blocking mode and non-inheritance are set afterwards, and their failures are
// ignored: the socket is returned either way.
Handle accept(Handle listener, sockaddr_storage& address, Length& length) {
  length = sizeof address;
  const SOCKET socket = ::accept(listener, reinterpret_cast<sockaddr*>(&address), &length);
  if (socket == INVALID_SOCKET) return kNone;
  u_long nonBlocking = 1;
  (void)::ioctlsocket(socket, kNonBlockingIo, &nonBlocking);
  (void)::SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
  return socket;
}

void setOption(Handle socket, int level, int name, int value) {
  (void)::setsockopt(socket, level, name, reinterpret_cast<const char*>(&value), sizeof value);
}

// With SO_EXCLUSIVEADDRUSE no other socket may bind the same port while the listener holds it.
void guardListeningPort(Handle listener) { setOption(listener, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, 1); }

// SO_ERROR holds the outcome of a non-blocking connect, 0 for none. If getsockopt itself fails,
// its own error is returned in its place.
int pendingError(Handle socket) {
  int error = 0;
  int size = sizeof error;
  if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0) return lastError();
  return error;
}

}  // namespace velmora4::sockets
