// SPDX-License-Identifier: GPL-3.0-or-later
// Serves a replay on a listening KISS port: lets clients in, hands each its bytes as fast as
// its connection takes them, and tells who came, who fell behind and who left.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "io/kiss_listener.h"
#include "run/kiss_replay.h"

namespace velmora4 {

struct ReplayServerEvents {
  std::function<void(const std::string& peer)> joined;
  std::function<void(const std::string& peer)> fellBehind;  // its first dropped frame
  // Its figures as the server counts them: frames it never got because the server ended it
  // are among the dropped ones.
  std::function<void(const std::string& peer, const std::string& reason, const ReplayClientFigures&)> left;
  std::function<void(const std::string& peer)> refused;
};

struct ReplayServerSummary {
  std::uint64_t clients = 0;
  std::uint64_t framesDropped = 0;  // all clients', with those unsent at the end
  bool replayEnded = false;          // the run was released and flushed, not interrupted
};

// After a paced run's last frame, the clients' queues have this long to empty.
inline constexpr std::chrono::seconds kReplayFlushTime{2};

// Serves until `keepServing` says no, or a paced run that does not loop has been released and
// flushed. A paced run's timeline starts with its first client. `keepServing` is asked at least
// every fifth of a second.
ReplayServerSummary serveReplay(KissListener& listener, KissReplay& replay, const ReplayServerEvents& events,
                                const std::function<bool()>& keepServing);

}  // namespace velmora4
