// SPDX-License-Identifier: GPL-3.0-or-later
// The connection to a KISS TNC over TCP, shared by the command line and the window: each
// connect attempt is bounded by a timeout, a failed or lost connection is retried after pauses
// that grow from 1 s to 30 s, and nothing ever blocks longer than the caller allows, so an
// interrupt or a window's events are seen at once. The caller drives it with step().
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora4 {

struct TncEndpoint {
  std::string host;  // a name or an address; an IPv6 address without its brackets
  std::uint16_t port = 0;
  [[nodiscard]] std::string text() const;  // "host:port", "[v6 address]:port"
};

// How an option's address is read. The TNC link's: "host:port" or "[v6 address]:port", the
// port 1..65535. A listening address may also be a bare port (on the default host), and port 0
// (the system picks one).
struct EndpointRules {
  std::string_view option = "--kiss-tcp";  // named in the error
  std::string_view defaultHost;             // not empty: a bare PORT means this host
  bool portZero = false;
};

// No value, and why in `error`, when the text is no endpoint by the rules.
[[nodiscard]] std::optional<TncEndpoint> parseEndpoint(std::string_view text, const EndpointRules& rules,
                                                       std::string& error);
[[nodiscard]] inline std::optional<TncEndpoint> parseTncEndpoint(std::string_view text, std::string& error) {
  return parseEndpoint(text, {}, error);
}

// The pauses between attempts: 1 s, doubled after every failure up to 30 s, back to 1 s once
// connected.
class RetryPolicy {
 public:
  static constexpr std::chrono::seconds kConnectTimeout{10};
  static constexpr int kFirstPauseSeconds = 1;
  static constexpr int kLongestPauseSeconds = 30;

  // The pause before the next attempt; the one after it is longer.
  int nextPauseSeconds();
  void connected() { pauseSeconds_ = kFirstPauseSeconds; }

 private:
  int pauseSeconds_ = kFirstPauseSeconds;
};

class TncLink {
 public:
  struct Event {
    enum class Kind { Connecting, Connected, ConnectFailed, Lost } kind;
    std::string reason;    // ConnectFailed, Lost
    int retrySeconds = 0;  // ConnectFailed, Lost: the pause before the next attempt
  };
  using BytesHandler = std::function<void(std::span<const std::uint8_t>)>;
  using EventHandler = std::function<void(const Event&)>;

  TncLink(TncEndpoint endpoint, BytesHandler onBytes, EventHandler onEvent,
          std::chrono::milliseconds connectTimeout = RetryPolicy::kConnectTimeout);
  ~TncLink();
  TncLink(const TncLink&) = delete;
  TncLink& operator=(const TncLink&) = delete;

  // Does what is due (connect, read, retry) and waits at most `wait` for the network. Returns
  // early when a signal arrives.
  void step(std::chrono::milliseconds wait);
  [[nodiscard]] bool isConnected() const;
  [[nodiscard]] const TncEndpoint& endpoint() const { return endpoint_; }

 private:
  struct Impl;
  TncEndpoint endpoint_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velmora4
