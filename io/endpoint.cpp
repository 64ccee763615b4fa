// SPDX-License-Identifier: GPL-3.0-or-later
// What every platform's link and listener share: endpoints as users write them, and the pauses
// between connect attempts.
#include <algorithm>
#include <charconv>

#include "io/tnc_link.h"

namespace velmora4 {

// Converts endpoints between text and host and port, and spaces out connect attempts. text() puts
// a host containing ':' in brackets, so its output reads back through parseEndpoint's bracket
// branch. parseEndpoint accepts "[HOST]:PORT", "HOST:PORT" or, when the rules give a default host,
// a bare port.
std::string TncEndpoint::text() const {
  const std::string shownHost = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return shownHost + ":" + std::to_string(port);
}

std::optional<TncEndpoint> parseEndpoint(std::string_view text, const EndpointRules& rules, std::string& error) {
  const auto refuse = [&](const std::string& why) -> std::optional<TncEndpoint> {
    error = std::string(rules.option) + " needs " + (rules.defaultHost.empty() ? "HOST:PORT" : "[HOST:]PORT") + why +
            ", not '" + std::string(text) + "'";
    return std::nullopt;
  };
  TncEndpoint endpoint;
  std::string_view port;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    // The bracket must be followed by ':' and at least one more character, so "[::1]" alone is
    // refused.
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') return refuse("");
    endpoint.host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    endpoint.host = text.substr(0, colon);
    port = text.substr(colon + 1);
    // Splitting at the last colon turns "a:b:80" into host "a:b", so an unbracketed IPv6 address
    // is refused rather than misread.
    if (endpoint.host.find(':') != std::string::npos) return refuse(" (an IPv6 address in brackets)");
  } else if (!rules.defaultHost.empty()) {
    endpoint.host = rules.defaultHost;
    port = text;
  } else {
    return refuse("");
  }
  if (endpoint.host.empty()) return refuse("");
  const unsigned lowest = rules.portZero ? 0 : 1;
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  // The whole port text must be digits: "80x" and "+80" fail, and so does an empty port.
  if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value < lowest || value > 65535) {
    return refuse(" with a port from " + std::to_string(lowest) + " to 65535");
  }
  endpoint.port = static_cast<std::uint16_t>(value);
  return endpoint;
}

int RetryPolicy::nextPauseSeconds() {
  const int pause = pauseSeconds_;
  // Each call returns the current pause and doubles the next one, capped at kLongestPauseSeconds.
  pauseSeconds_ = std::min(pauseSeconds_ * 2, kLongestPauseSeconds);
  return pause;
}

}  // namespace velmora4
