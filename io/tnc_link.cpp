// SPDX-License-Identifier: GPL-3.0-or-later
// Sockets, non-blocking throughout: connect() is finished with poll() against a deadline,
// and a host name is looked up on a short-lived thread of its own, since getaddrinfo() cannot
// be interrupted.
#include "io/tnc_link.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "io/socket_platform.h"

namespace velmora4 {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// One receive fills at most these 64 KiB, so a step reads at most 16 of them, 1 MiB, before
// handing back control.
constexpr std::size_t kReadChunk = 64 * 1024;
constexpr int kChunksPerStep = 16;  // a flood still leaves the caller its turn

// The addresses in the order getaddrinfo gave them, with each one's length at the same index; a
// non-empty error means none were found.
struct Addresses {
  std::vector<sockaddr_storage> list;
  std::vector<sockets::Length> lengths;
  std::string error;
};

// The port is passed as digits, so AI_NUMERICSERV skips any service lookup; with AI_NUMERICHOST in
// extraFlags a host name fails at once instead of reaching a resolver.
Addresses resolve(const TncEndpoint& endpoint, int extraFlags) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | extraFlags;
  addrinfo* found = nullptr;
  Addresses out;
  if (!sockets::start(out.error)) return out;
  const std::string port = std::to_string(endpoint.port);
  if (const int rc = ::getaddrinfo(endpoint.host.c_str(), port.c_str(), &hints, &found); rc != 0) {
    out.error = sockets::resolveMessage(rc);
    return out;
  }
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    sockaddr_storage address{};
    std::memcpy(&address, a->ai_addr, a->ai_addrlen);
    out.list.push_back(address);
    out.lengths.push_back(static_cast<sockets::Length>(a->ai_addrlen));
  }
  ::freeaddrinfo(found);
  return out;
}

// A look-up on its own thread. When the link is gone first, the thread finishes alone.
struct Lookup {
  // Guards done and result, written by the lookup thread and read by checkLookup; the thread holds
  // its own shared_ptr, so the Lookup outlives a link that gave up on it.
  std::mutex mutex;
  bool done = false;
  Addresses result;
};

// The time left until `until`, rounded up, at most `wait` and never below 0: with 2.4 ms left and
// wait 20 it gives 3, and once past it gives 0.
int waitMs(Clock::time_point until, milliseconds wait) {
  const auto left = std::chrono::ceil<milliseconds>(until - Clock::now());  // never 0 before it is due
  return static_cast<int>(std::clamp(std::min(left, wait), milliseconds(0), wait).count());
}

}  // namespace

// A state machine driven by step(): Due starts an attempt, LookingUp and Connecting wait on it,
// Connected reads, and Pausing waits out the retry pause before Due.
struct TncLink::Impl {
  enum class State { Due, LookingUp, Connecting, Connected, Pausing };

  Impl(const TncEndpoint& e, BytesHandler bytes, EventHandler events, milliseconds timeout)
      : endpoint(e), onBytes(std::move(bytes)), onEvent(std::move(events)), connectTimeout(timeout), buffer(kReadChunk) {}
  ~Impl() { closeSocket(); }

  void closeSocket() {
    sockets::close(fd);
    fd = sockets::kNone;
  }

  void startAttempt() {
    onEvent({Event::Kind::Connecting, {}, 0});
    // A numeric address needs no resolver, so it is connected at once; only a name takes the
    // thread below.
    Addresses numeric = resolve(endpoint, AI_NUMERICHOST);
    if (numeric.error.empty()) {
      addresses = std::move(numeric);
      nextAddress = 0;
      deadline = Clock::now() + connectTimeout;
      connectNext();
      return;
    }
    lookup = std::make_shared<Lookup>();
    try {
      // The thread takes its own copies of the endpoint and of the shared Lookup, so it never
      // touches the Impl.
      std::thread([job = lookup, target = endpoint] {
        Addresses found;
        try {  // nothing may leave the thread: that would end the process
          found = resolve(target, 0);
        } catch (const std::bad_alloc&) {
          found.error = "out of memory";
        }
        const std::lock_guard lock(job->mutex);
        job->result = std::move(found);
        job->done = true;
      }).detach();
    } catch (const std::system_error&) {
      // No thread to be had (memory or threads used up): a failed try, retried as any other.
      lookup->result.error = "no thread for the name lookup";
      lookup->done = true;
    }
    // This one deadline bounds the lookup and every connect after it together, since checkLookup
    // does not set it again.
    deadline = Clock::now() + connectTimeout;
    state = State::LookingUp;
  }

  void checkLookup(milliseconds wait) {
    {
      const std::lock_guard lock(lookup->mutex);
      if (lookup->done) {
        addresses = std::move(lookup->result);
        lookup.reset();
      }
    }
    if (!lookup) {
      if (!addresses.error.empty()) return failed(addresses.error);
      nextAddress = 0;
      connectNext();
      return;
    }
    if (Clock::now() >= deadline) {
      lookup.reset();  // the thread ends on its own
      return failed(sockets::message(sockets::timedOutError()));
    }
    // At most 20 ms, so a finished lookup is noticed within a step or two rather than after the
    // caller's whole wait.
    sockets::pause(std::min(waitMs(deadline, wait), 20));
  }

  // Starts connect() to the next address; fails the attempt when none is left.
  void connectNext() {
    // A socket left from the address that just failed in checkConnect is closed before the next
    // one is opened.
    closeSocket();
    while (nextAddress < addresses.list.size()) {
      const auto& address = addresses.list[nextAddress];
      const sockets::Length length = addresses.lengths[nextAddress];
      ++nextAddress;
      fd = sockets::open(address.ss_family, reason);
      if (fd == sockets::kNone) continue;
      if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) return connected();
      if (const int error = sockets::lastError(); sockets::connectUnderWay(error)) {
        state = State::Connecting;
        return;
      } else {
        reason = sockets::message(error);
      }
      closeSocket();
    }
    failed(reason.empty() ? sockets::message(sockets::unreachableError()) : reason);
  }

  // POLLOUT shows the connect has ended either way; pendingError tells success from failure, and a
  // failure moves on to the next address under the same deadline.
  void checkConnect(milliseconds wait) {
    sockets::PollEntry p{fd, POLLOUT, 0};
    const int ready = sockets::wait(&p, 1, waitMs(deadline, wait));
    if (ready < 0) return;  // a signal: the caller looks at it first
    if (ready == 0) {
      if (Clock::now() >= deadline) {
        closeSocket();
        failed(sockets::message(sockets::timedOutError()));
      }
      return;
    }
    const int error = sockets::pendingError(fd);
    if (error == 0) return connected();
    reason = sockets::message(error);
    connectNext();
  }

  void connected() {
    state = State::Connected;
    retry.connected();
    reason.clear();
    onEvent({Event::Kind::Connected, {}, 0});
  }

  // Waits up to `wait` for data, then drains it: a would-block ends the step, an interrupted
  // receive is tried again, and 0 or another error loses the connection.
  void read(milliseconds wait) {
    sockets::PollEntry p{fd, POLLIN, 0};
    if (sockets::wait(&p, 1, static_cast<int>(wait.count())) <= 0) return;
    for (int chunk = 0; chunk < kChunksPerStep; ++chunk) {
      const long long n = sockets::receive(fd, buffer.data(), buffer.size());
      if (n > 0) {
        onBytes({buffer.data(), static_cast<std::size_t>(n)});
        if (state != State::Connected) return;  // the handler may end the link's use
        continue;
      }
      const int error = n < 0 ? sockets::lastError() : 0;
      if (n < 0 && sockets::wouldBlock(error)) return;
      if (n < 0 && sockets::interrupted(error)) continue;
      const std::string why = n == 0 ? "closed by the other end" : sockets::message(error);
      closeSocket();
      pauseAfter(Event::Kind::Lost, why);
      return;
    }
  }

  void failed(const std::string& why) {
    closeSocket();
    pauseAfter(Event::Kind::ConnectFailed, why);
  }

  // The pause is taken from the policy before the event, so the handler's retrySeconds is the
  // pause actually waited.
  void pauseAfter(Event::Kind kind, const std::string& why) {
    const int pause = retry.nextPauseSeconds();
    retryAt = Clock::now() + std::chrono::seconds(pause);
    state = State::Pausing;
    onEvent({kind, why, pause});
  }

  void step(milliseconds wait) {
    switch (state) {
      // startAttempt does not wait, so the first connect or name lookup begins at once and the
      // next step waits on it.
      case State::Due: return startAttempt();
      case State::LookingUp: return checkLookup(wait);
      case State::Connecting: return checkConnect(wait);
      case State::Connected: return read(wait);
      case State::Pausing:
        if (Clock::now() >= retryAt) {
          state = State::Due;
          return;
        }
        sockets::pause(waitMs(retryAt, wait));
        return;
    }
  }

  TncEndpoint endpoint;
  BytesHandler onBytes;
  EventHandler onEvent;
  milliseconds connectTimeout;
  std::vector<std::uint8_t> buffer;
  State state = State::Due;
  RetryPolicy retry;
  Addresses addresses;
  std::size_t nextAddress = 0;
  // Set only while a name lookup is awaited; reset when it finishes or times out.
  std::shared_ptr<Lookup> lookup;
  Clock::time_point deadline;
  Clock::time_point retryAt;
  std::string reason;  // of the last address that failed
  sockets::Handle fd = sockets::kNone;
};

// endpoint_ is declared before impl_, so it is built first and Impl copies the moved-in endpoint
// rather than an empty one.
TncLink::TncLink(TncEndpoint endpoint, BytesHandler onBytes, EventHandler onEvent,
                 std::chrono::milliseconds connectTimeout)
    : endpoint_(std::move(endpoint)),
      impl_(std::make_unique<Impl>(endpoint_, std::move(onBytes), std::move(onEvent), connectTimeout)) {}

// Defined here, where Impl is complete; destroying Impl closes any open socket.
TncLink::~TncLink() = default;

void TncLink::step(std::chrono::milliseconds wait) { impl_->step(wait); }

bool TncLink::isConnected() const { return impl_->state == Impl::State::Connected; }

}  // namespace velmora4
