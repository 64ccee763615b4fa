// SPDX-License-Identifier: GPL-3.0-or-later
// Frames that lie one after another in the buffer go out in one piece, so that a client reading
// as fast as it can costs a system call per block, not per frame.
#include "run/kiss_replay.h"

#include <algorithm>
#include <limits>

namespace velmora4 {
namespace {

// Caps a block from next(): frames are added only while the block is shorter than this, so one
// block can pass the cap by up to one frame.
constexpr std::uint64_t kMostPerSend = 256 * 1024;
// The limit of an unpaced looping replay, where every frame number may be sent.
constexpr std::uint64_t kEndless = std::numeric_limits<std::uint64_t>::max();

}  // namespace

// loop_ is false for an empty schedule, so frame() and due(), which divide by count_, are never
// reached through looping when there are no frames.
KissReplay::KissReplay(const ReplaySchedule& schedule, bool loop, std::size_t queueBound)
    : schedule_(schedule), loop_(loop && !schedule.frames().empty()), queueBound_(queueBound),
      count_(schedule.frames().size()) {
  if (count_ > 0) {
    const std::chrono::microseconds last(schedule.frames().back().dueUs);
    // A pass lasts as long as its last frame's due time, but at least kShortestLoop; with the last
    // frame due at 300 ms, a pass lasts 1 s.
    loopLength_ = std::max<std::chrono::microseconds>(last, kShortestLoop);
  }
}

// Needs count_ > 0; numbers beyond one pass wrap onto the same frames.
const ReplayFrame& KissReplay::frame(std::uint64_t number) const { return schedule_.frames()[number % count_]; }

std::chrono::microseconds KissReplay::due(std::uint64_t number) const {
  const auto pass = static_cast<std::int64_t>(number / count_);
  // With count_ 4 and a 2 s loop, number 9 is frame 1 of pass 2, due at 4 s plus frame 1's own due
  // time.
  return loopLength_ * pass + std::chrono::microseconds(frame(number).dueUs);
}

std::uint64_t KissReplay::limit() const {
  // Paced clients may be sent only frames already released.
  if (paced()) return released_;
  return loop_ ? kEndless : count_;
}

void KissReplay::advance(std::chrono::microseconds elapsed) {
  if (!paced() || count_ == 0) return;
  // A replay held up (a suspended process) skips the passes it missed rather than rush through them.
  if (loop_ && elapsed - due(released_) > loopLength_) {
    // The duration division counts whole passes: with a 1 s loop and due(released_) 3.5 s behind
    // elapsed, 3 passes of count_ frames are skipped.
    released_ += count_ * static_cast<std::uint64_t>((elapsed - due(released_)) / loopLength_);
  }
  std::uint64_t bytes = 0;
  while ((loop_ || released_ < count_) && due(released_) <= elapsed) bytes += frame(released_++).size;
  if (bytes == 0) return;
  for (auto& [id, client] : clients_) {
    client.queuedBytes += bytes;
    keepWithinBound(client);
  }
}

void KissReplay::keepWithinBound(Client& client) {
  // The frame in progress is finished and the newest is kept: a frame larger than the bound still goes out.
  while (client.queuedBytes > queueBound_) {
    std::uint64_t dropped = 0;
    // An unstarted current frame is dropped only while a newer released frame remains to become
    // current.
    if (client.partial == 0 && client.current + 1 < released_) {
      dropped = client.current;
      client.queuedBytes -= frame(client.current).size;
      client.current = client.after;
      client.after = client.current + 1;
    } else if (client.partial > 0 && client.after + 1 < released_) {
      dropped = client.after;
      client.queuedBytes -= frame(client.after).size;
      ++client.after;
    } else {
      return;
    }
    // Only frames from the logs are counted as dropped.
    if (frame(dropped).fromLog) ++client.figures.framesDropped;
  }
}

std::optional<std::chrono::microseconds> KissReplay::nextDue() const {
  if (!paced() || count_ == 0 || (!loop_ && released_ >= count_)) return std::nullopt;
  return due(released_);
}

bool KissReplay::released() const { return paced() && !loop_ && released_ >= count_; }

void KissReplay::join(ClientId id) {
  Client client;
  if (paced()) {
    // A paced client starts at the next frame to be released, with nothing queued.
    client.current = released_;
    client.after = released_ + 1;
  }
  clients_[id] = client;
}

ReplayClientFigures KissReplay::leave(ClientId id) {
  const ReplayClientFigures left = figures(id);
  clients_.erase(id);
  return left;
}

ReplayClientFigures KissReplay::figures(ClientId id) const {
  const auto it = clients_.find(id);
  if (it == clients_.end()) return {};
  const Client& client = it->second;
  ReplayClientFigures figures = client.figures;
  const std::uint64_t end = limit();
  // For an unpaced looping replay, no frames are ever counted as unsent.
  if (end != kEndless && client.current < end) {
    // The logs' frames only: the stamp frames between them are not theirs.
    figures.framesUnsent = (frame(client.current).fromLog ? 1 : 0) +
                           (client.after < end ? schedule_.logFramesIn(client.after, end) : 0);
  }
  return figures;
}

bool KissReplay::anyQueued() const {
  return std::any_of(clients_.begin(), clients_.end(), [&](const auto& entry) { return !next(entry.first).empty(); });
}

std::span<const std::uint8_t> KissReplay::next(ClientId id) const {
  const auto it = clients_.find(id);
  if (it == clients_.end() || count_ == 0) return {};
  const Client& client = it->second;
  const std::uint64_t end = limit();
  if (client.current >= end) return {};
  const ReplayFrame& first = frame(client.current);
  const std::uint64_t from = first.offset + client.partial;
  std::uint64_t to = first.offset + first.size;
  // Frames are joined only while each starts where the last ended in the buffer; a gap left by
  // dropped frames ends the block.
  for (std::uint64_t n = client.after; n < end && to - from < kMostPerSend; ++n) {
    const ReplayFrame& following = frame(n);
    if (following.offset != to) break;
    to += following.size;
  }
  return schedule_.frameBytes({from, to - from, 0});
}

void KissReplay::sent(ClientId id, std::size_t bytes) {
  const auto it = clients_.find(id);
  if (it == clients_.end()) return;
  Client& client = it->second;
  // Clamped so queuedBytes never wraps below zero.
  if (paced()) client.queuedBytes -= std::min<std::uint64_t>(bytes, client.queuedBytes);
  std::uint64_t left = bytes;
  // One send may finish several frames: with 10 of a 30-byte frame sent, 50 more finish it and
  // leave 30 bytes sent of the next, which is `after`.
  while (left > 0) {
    const std::uint64_t rest = frame(client.current).size - client.partial;
    if (left < rest) {
      client.partial += left;
      return;
    }
    left -= rest;
    if (frame(client.current).fromLog) ++client.figures.framesSent;
    client.current = client.after;
    client.after = client.current + 1;
    client.partial = 0;
  }
}

}  // namespace velmora4
