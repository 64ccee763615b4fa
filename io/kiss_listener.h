// SPDX-License-Identifier: GPL-3.0-or-later
// The server side of a KISS TCP port: listens, accepts clients and sends to them without ever
// blocking, so that one client that does not read holds up neither the others nor an interrupt.
// What to send and when is the caller's; this only moves bytes and tells who came and went.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "io/tnc_link.h"

namespace velmora4 {

class KissListener {
 public:
  using ClientId = std::uint64_t;

  // More connections than this are closed as they come: each costs kernel buffers.
  static constexpr std::size_t kMostClients = 64;
  // The reason a client left when it closed its connection itself.
  static constexpr std::string_view kClosedByClient = "closed by the client";

  struct Activity {
    struct Joined {
      ClientId id;
      std::string peer;  // "address:port"
    };
    struct Left {
      ClientId id;
      std::string reason;
    };
    std::vector<Joined> joined;
    std::vector<Left> left;  // also those whose send failed since the last wait
    std::vector<std::string> refused;  // peers turned away: kMostClients were connected
  };

  // Listens on a numeric address (or "localhost"); port 0 lets the system choose. Null, and why
  // in `error` (such as "Address already in use"), when it cannot.
  [[nodiscard]] static std::unique_ptr<KissListener> open(const TncEndpoint& where, std::string& error);
  ~KissListener();
  KissListener(const KissListener&) = delete;
  KissListener& operator=(const KissListener&) = delete;

  // Where it listens, with the port the system chose.
  [[nodiscard]] const TncEndpoint& address() const { return address_; }

  // Waits at most `wait` (less when a signal arrives) for a client to come or go, or for room to
  // send to one of `blocked`. What a client sends is read and discarded.
  [[nodiscard]] Activity wait(std::chrono::milliseconds wait, const std::vector<ClientId>& blocked);
  // Hands the client's socket what it takes now; how many bytes it took (0 when it is full).
  // A client whose connection failed takes nothing and is told as left by the next wait().
  std::size_t send(ClientId client, std::span<const std::uint8_t> bytes);
  // Ends the connection; queued bytes still go out, as far as the kernel gets them.
  void close(ClientId client);
  // Whether the client has closed its sending side: it may still listen, or be gone, which
  // only a send can tell.
  [[nodiscard]] bool sendsNoMore(ClientId client) const;

 private:
  struct Impl;
  explicit KissListener(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  TncEndpoint address_;
};

}  // namespace velmora4
