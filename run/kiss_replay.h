// SPDX-License-Identifier: GPL-3.0-or-later
// Who is sent which frame of a replay, and when: the timeline of a paced replay that every
// client hears from where it is when it joins, or, unpaced, each client's own way through the
// run at its own reading pace. No client's bytes are copied: each is a position in the
// schedule's one buffer. A paced client that falls more than the queue bound behind loses its
// oldest whole frames, which are counted.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>

#include "run/replay_schedule.h"

namespace velmora4 {

// About ten seconds of a 1200-baud pass many times over, and little beside a socket's buffers.
inline constexpr std::size_t kReplayQueueBound = std::size_t{1} << 20;
// A looped paced run lasts at least this long: one without stamps would otherwise go round
// without a pause.
inline constexpr std::chrono::seconds kShortestLoop{1};

struct ReplayClientFigures {
  std::uint64_t framesSent = 0;     // whole frames handed to the connection
  std::uint64_t framesDropped = 0;  // left out because the client fell behind
  std::uint64_t framesUnsent = 0;   // queued but not sent whole when it ended
};

class KissReplay {
 public:
  using ClientId = std::uint64_t;

  KissReplay(const ReplaySchedule& schedule, bool loop, std::size_t queueBound = kReplayQueueBound);

  [[nodiscard]] bool paced() const { return schedule_.speed() > 0; }

  // Paced: releases every frame due by `elapsed` since the start to every client's queue.
  void advance(std::chrono::microseconds elapsed);
  // Paced: when the next frame falls due; none when none will.
  [[nodiscard]] std::optional<std::chrono::microseconds> nextDue() const;
  // Paced and not looping: every frame is released.
  [[nodiscard]] bool released() const;

  // Paced, a client hears the frames released from now on; unpaced, the run from its start.
  void join(ClientId client);
  ReplayClientFigures leave(ClientId client);

  // The bytes to send the client next, from the schedule's buffer; empty when it has none now.
  [[nodiscard]] std::span<const std::uint8_t> next(ClientId client) const;
  // The connection took this many of the bytes next() gave.
  void sent(ClientId client, std::size_t bytes);
  [[nodiscard]] ReplayClientFigures figures(ClientId client) const;
  // Whether any client has bytes waiting.
  [[nodiscard]] bool anyQueued() const;

 private:
  // Frames are numbered along the timeline: number s is frame s % size of pass s / size.
  struct Client {
    std::uint64_t current = 0;  // the frame being sent
    std::uint64_t partial = 0;  // bytes of it sent
    std::uint64_t after = 1;    // the frame that follows it (later when frames were dropped)
    std::uint64_t queuedBytes = 0;  // paced: released and not yet sent
    ReplayClientFigures figures;
  };
  [[nodiscard]] const ReplayFrame& frame(std::uint64_t number) const;
  [[nodiscard]] std::chrono::microseconds due(std::uint64_t number) const;
  // The first frame number the client may not be sent yet.
  [[nodiscard]] std::uint64_t limit() const;
  void keepWithinBound(Client& client);

  const ReplaySchedule& schedule_;
  const bool loop_;
  const std::size_t queueBound_;
  const std::uint64_t count_;  // frames in one pass
  std::chrono::microseconds loopLength_{0};
  std::uint64_t released_ = 0;  // paced: frames released so far
  std::map<ClientId, Client> clients_;
};

}  // namespace velmora4
