// SPDX-License-Identifier: GPL-3.0-or-later
// POSIX sockets, non-blocking throughout, driven by one poll() per wait. Sends carry
// MSG_NOSIGNAL, so a client gone mid-send is an error to tell, not a SIGPIPE.
#include "io/kiss_listener.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

namespace velmora4 {
namespace {

// The kernel's share of a client's queue: small, so that a client that stops reading is seen
// soon by the caller's own bounded queue rather than hidden in megabytes of socket buffers.
constexpr int kSendBufferBytes = 64 * 1024;
constexpr int kBacklog = SOMAXCONN;  // a storm of connects does not keep a real client waiting
constexpr std::size_t kDiscardChunk = 4096;
constexpr int kReadsPerWait = 4;
constexpr int kAcceptsPerWait = 64;  // a client that floods us still leaves the others their turn

TncEndpoint endpointOf(const sockaddr_storage& address, socklen_t length) {
  char host[NI_MAXHOST] = "";
  char port[NI_MAXSERV] = "";
  TncEndpoint endpoint;
  if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host, port, sizeof port,
                    NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
    endpoint.host = host;
    endpoint.port = static_cast<std::uint16_t>(std::strtoul(port, nullptr, 10));
  }
  return endpoint;
}

}  // namespace

struct KissListener::Impl {
  struct Client {
    int fd;
    bool inputEnded = false;  // it sends no more: its socket is no longer read
  };

  ~Impl() {
    for (const auto& [id, client] : clients) ::close(client.fd);
    if (listener >= 0) ::close(listener);
  }

  void accept(Activity& activity) {
    for (int i = 0; i < kAcceptsPerWait; ++i) {
      sockaddr_storage address{};
      socklen_t length = sizeof address;
      const int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) return;  // none left (EAGAIN), or one that gave up while waiting
      const std::string peer = endpointOf(address, length).text();
      if (clients.size() >= kMostClients) {
        ::close(fd);
        activity.refused.push_back(peer);
        continue;
      }
      const int one = 1;
      (void)::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      (void)::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSendBufferBytes, sizeof kSendBufferBytes);
      const ClientId id = nextId++;
      clients.emplace(id, Client{fd});
      activity.joined.push_back({id, peer});
    }
  }

  // Reads and drops what the client sent; false, with why, when its connection failed. A
  // client that has only closed its own sending side (a listener that sends nothing) is still
  // sent to: it is let go only when a send to it fails.
  bool discardInput(Client& client, std::string& why) {
    std::uint8_t scratch[kDiscardChunk];
    for (int i = 0; i < kReadsPerWait; ++i) {
      const ssize_t n = ::recv(client.fd, scratch, sizeof scratch, 0);
      if (n > 0) continue;
      if (n == 0) {
        client.inputEnded = true;
        return true;
      }
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return true;
      why = std::strerror(errno);
      return false;
    }
    return true;
  }

  void drop(ClientId id, std::string why) {
    const auto it = clients.find(id);
    if (it == clients.end()) return;
    ::close(it->second.fd);
    clients.erase(it);
    gone.push_back({id, std::move(why)});
  }

  int listener = -1;
  std::map<ClientId, Client> clients;
  ClientId nextId = 1;
  std::vector<Activity::Left> gone;  // failed sends, told at the next wait
};

std::unique_ptr<KissListener> KissListener::open(const TncEndpoint& where, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV | AI_NUMERICHOST;
  // Only a numeric address is looked up, so that nothing here waits on a name server.
  const std::string host = where.host == "localhost" ? "127.0.0.1" : where.host;
  const std::string port = std::to_string(where.port);
  addrinfo* found = nullptr;
  if (const int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); rc != 0) {
    error = rc == EAI_NONAME ? "not a numeric address (nor localhost): " + where.host : std::string(::gai_strerror(rc));
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  for (const addrinfo* a = found; a != nullptr && impl->listener < 0; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      error = std::strerror(errno);
      continue;
    }
    // A port left in TIME_WAIT by an earlier run is taken again; one another program listens on
    // is still refused.
    const int one = 1;
    (void)::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, kBacklog) != 0) {
      error = std::strerror(errno);
      ::close(fd);
      continue;
    }
    impl->listener = fd;
  }
  ::freeaddrinfo(found);
  if (impl->listener < 0) return nullptr;
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  if (::getsockname(impl->listener, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  std::unique_ptr<KissListener> listener(new KissListener(std::move(impl)));
  listener->address_ = endpointOf(bound, length);
  error.clear();
  return listener;
}

KissListener::KissListener(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
KissListener::~KissListener() = default;

KissListener::Activity KissListener::wait(std::chrono::milliseconds wait, const std::vector<ClientId>& blocked) {
  Activity activity;
  activity.left = std::move(impl_->gone);
  impl_->gone.clear();
  std::vector<pollfd> polled{{impl_->listener, POLLIN, 0}};
  std::vector<ClientId> ids;
  for (const auto& [id, client] : impl_->clients) {
    const bool wantsRoom = std::find(blocked.begin(), blocked.end(), id) != blocked.end();
    const short reading = client.inputEnded ? 0 : POLLIN;
    polled.push_back({client.fd, static_cast<short>(reading | (wantsRoom ? POLLOUT : 0)), 0});
    ids.push_back(id);
  }
  // Something to tell already: look, but do not wait.
  const int timeout = activity.left.empty() ? static_cast<int>(std::max<std::int64_t>(wait.count(), 0)) : 0;
  if (::poll(polled.data(), polled.size(), timeout) <= 0) return activity;  // none, or a signal
  for (std::size_t k = 1; k < polled.size(); ++k) {
    const short seen = polled[k].revents;
    std::string why;
    if ((seen & POLLIN) != 0 && !impl_->discardInput(impl_->clients.at(ids[k - 1]), why)) {
      impl_->drop(ids[k - 1], why);
    } else if ((seen & (POLLERR | POLLNVAL)) != 0 || ((seen & POLLHUP) != 0 && (seen & POLLIN) == 0)) {
      int error = 0;
      socklen_t size = sizeof error;
      (void)::getsockopt(polled[k].fd, SOL_SOCKET, SO_ERROR, &error, &size);
      impl_->drop(ids[k - 1], error != 0 ? std::strerror(error) : "closed by the client");
    }
  }
  for (Activity::Left& left : impl_->gone) activity.left.push_back(std::move(left));
  impl_->gone.clear();
  if ((polled[0].revents & POLLIN) != 0) impl_->accept(activity);
  return activity;
}

std::size_t KissListener::send(ClientId client, std::span<const std::uint8_t> bytes) {
  const auto it = impl_->clients.find(client);
  if (it == impl_->clients.end() || bytes.empty()) return 0;
  for (;;) {
    const ssize_t n = ::send(it->second.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    if (errno == EPIPE || errno == ECONNRESET) {
      impl_->drop(client, "closed by the client");
    } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
      impl_->drop(client, std::strerror(errno));
    }
    return 0;
  }
}

void KissListener::close(ClientId client) {
  const auto it = impl_->clients.find(client);
  if (it == impl_->clients.end()) return;
  ::close(it->second.fd);
  impl_->clients.erase(it);
}

}  // namespace velmora4
