// SPDX-License-Identifier: GPL-3.0-or-later
// Sockets, non-blocking throughout, driven by one poll() per wait. A send never raises a
// signal: a client gone mid-send is an error to tell.
#include "io/kiss_listener.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "io/socket_platform.h"

namespace velmora4 {
namespace {

// The kernel's share of a client's queue: small, so that a client that stops reading is seen
// soon by the caller's own bounded queue rather than hidden in megabytes of socket buffers.
constexpr int kSendBufferBytes = 64 * 1024;
constexpr int kBacklog = SOMAXCONN;  // a storm of connects does not keep a real client waiting
constexpr std::size_t kDiscardChunk = 4096;
constexpr int kReadsPerWait = 4;
constexpr int kAcceptsPerWait = 64;  // a client that floods us still leaves the others their turn
constexpr int kHalfClosedRetryMs = 100;

TncEndpoint endpointOf(const sockaddr_storage& address, sockets::Length length) {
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
    sockets::Handle fd;
    bool inputEnded = false;  // it sends no more: its socket is no longer read
  };

  ~Impl() {
    for (const auto& [id, client] : clients) sockets::close(client.fd);
    sockets::close(listener);
  }

  void accept(Activity& activity) {
    for (int i = 0; i < kAcceptsPerWait; ++i) {
      sockaddr_storage address{};
      sockets::Length length = 0;
      const sockets::Handle fd = sockets::accept(listener, address, length);
      if (fd == sockets::kNone) return;  // none left, or one that gave up while waiting
      const std::string peer = endpointOf(address, length).text();
      if (clients.size() >= kMostClients) {
        sockets::close(fd);
        activity.refused.push_back(peer);
        continue;
      }
      sockets::setOption(fd, IPPROTO_TCP, TCP_NODELAY, 1);
      sockets::setOption(fd, SOL_SOCKET, SO_SNDBUF, kSendBufferBytes);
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
      const long long n = sockets::receive(client.fd, scratch, sizeof scratch);
      if (n > 0) continue;
      if (n == 0) {
        client.inputEnded = true;
        return true;
      }
      const int error = sockets::lastError();
      if (sockets::wouldBlock(error) || sockets::interrupted(error)) return true;
      why = sockets::message(error);
      return false;
    }
    return true;
  }

  void drop(ClientId id, std::string why) {
    const auto it = clients.find(id);
    if (it == clients.end()) return;
    sockets::close(it->second.fd);
    clients.erase(it);
    gone.push_back({id, std::move(why)});
  }

  sockets::Handle listener = sockets::kNone;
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
  if (!sockets::start(error)) return nullptr;
  if (const int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); rc != 0) {
    error = rc == EAI_NONAME ? "not a numeric address (nor localhost): " + where.host : sockets::resolveMessage(rc);
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  for (const addrinfo* a = found; a != nullptr && impl->listener == sockets::kNone; a = a->ai_next) {
    const sockets::Handle fd = sockets::open(a->ai_family, error);
    if (fd == sockets::kNone) continue;
    // A port left in TIME_WAIT by an earlier run is taken again; one another program listens on
    // is still refused.
    sockets::guardListeningPort(fd);
    if (::bind(fd, a->ai_addr, static_cast<sockets::Length>(a->ai_addrlen)) != 0 || ::listen(fd, kBacklog) != 0) {
      error = sockets::message(sockets::lastError());
      sockets::close(fd);
      continue;
    }
    impl->listener = fd;
  }
  ::freeaddrinfo(found);
  if (impl->listener == sockets::kNone) return nullptr;
  sockaddr_storage bound{};
  sockets::Length length = sizeof bound;
  if (::getsockname(impl->listener, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
    error = sockets::message(sockets::lastError());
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
  std::vector<sockets::PollEntry> polled{{impl_->listener, POLLIN, 0}};
  std::vector<ClientId> ids;
  bool retrySoon = false;
  for (const auto& [id, client] : impl_->clients) {
    const bool wantsRoom = std::find(blocked.begin(), blocked.end(), id) != blocked.end();
    // Where a hang-up may only mean "sends no more", poll() says so at once, every time: such
    // a client is not polled. It is let go when a send fails; while it has frames waiting, the
    // wait is short, so that the caller soon tries again.
    if (client.inputEnded && !sockets::hangUpEndsConnection()) {
      retrySoon = retrySoon || wantsRoom;
      continue;
    }
    const short reading = client.inputEnded ? 0 : POLLIN;
    polled.push_back({client.fd, static_cast<short>(reading | (wantsRoom ? POLLOUT : 0)), 0});
    ids.push_back(id);
  }
  // Something to tell already: look, but do not wait.
  int timeout = activity.left.empty() ? static_cast<int>(std::max<std::int64_t>(wait.count(), 0)) : 0;
  if (retrySoon) timeout = std::min(timeout, kHalfClosedRetryMs);
  if (sockets::wait(polled.data(), polled.size(), timeout) <= 0) return activity;  // none, or a signal
  for (std::size_t k = 1; k < polled.size(); ++k) {
    const short seen = polled[k].revents;
    std::string why;
    auto& client = impl_->clients.at(ids[k - 1]);
    if ((seen & (POLLERR | POLLNVAL)) == 0 && (seen & POLLHUP) != 0 && !sockets::hangUpEndsConnection()) {
      client.inputEnded = true;  // it sends no more; whether it still listens, a send will tell
      if ((seen & POLLIN) == 0) continue;
    }
    if ((seen & POLLIN) != 0 && !impl_->discardInput(client, why)) {
      impl_->drop(ids[k - 1], why);
    } else if ((seen & (POLLERR | POLLNVAL)) != 0 || ((seen & POLLHUP) != 0 && (seen & POLLIN) == 0)) {
      // A reset after the client stopped sending is its close noticed by a send.
      const int error = sockets::pendingError(polled[k].fd);
      const bool closed = error == 0 || (client.inputEnded && sockets::peerGone(error));
      impl_->drop(ids[k - 1], closed ? std::string(kClosedByClient) : sockets::message(error));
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
    const long long n = sockets::send(it->second.fd, bytes.data(), bytes.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    const int error = sockets::lastError();
    if (sockets::interrupted(error)) continue;
    if (sockets::peerGone(error)) {
      impl_->drop(client, std::string(kClosedByClient));
    } else if (!sockets::wouldBlock(error)) {
      impl_->drop(client, sockets::message(error));
    }
    return 0;
  }
}

void KissListener::close(ClientId client) {
  const auto it = impl_->clients.find(client);
  if (it == impl_->clients.end()) return;
  sockets::close(it->second.fd);
  impl_->clients.erase(it);
}

bool KissListener::sendsNoMore(ClientId client) const {
  const auto it = impl_->clients.find(client);
  return it != impl_->clients.end() && it->second.inputEnded;
}

}  // namespace velmora4
