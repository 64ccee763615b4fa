// SPDX-License-Identifier: GPL-3.0-or-later
// One thread, one poll per step: each step releases what is due, gives every client what its
// socket takes without blocking, then waits for the next due frame, a client, room in a full
// socket, or at most a fifth of a second.
#include "run/replay_server.h"

#include "decoder/kiss_decoder.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace velmora4 {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kStepWait{200};
// A client that reads as fast as the replay can send still leaves the others their turn.
constexpr int kSendsPerStep = 16;
// A client that has stopped sending may have gone altogether, which only a send tells: when
// it has had nothing for this long, it is sent one FEND, which KISS readers pass over. So a
// quiet replay still frees the places of clients that left.
constexpr Clock::duration kQuietProbe = std::chrono::seconds(2);
constexpr std::uint8_t kProbe[] = {kFend};

}  // namespace

ReplayServerSummary serveReplay(KissListener& listener, KissReplay& replay, const ReplayServerEvents& events,
                                const std::function<bool()>& keepServing) {
  ReplayServerSummary summary;
  std::map<KissListener::ClientId, std::string> peers;
  std::set<KissListener::ClientId> toldBehind;
  std::map<KissListener::ClientId, Clock::time_point> lastSent;
  std::optional<Clock::time_point> start;  // the timeline's, at the first client
  std::optional<Clock::time_point> flushUntil;
  const auto leave = [&](KissListener::ClientId id, const std::string& reason) {
    ReplayClientFigures figures = replay.leave(id);
    // Frames a paced client never got are dropped when the server ended it; a client that went
    // away itself no longer wanted those released after it left (which Windows tells only
    // when a send to it fails, frames later).
    if (replay.paced() && reason != KissListener::kClosedByClient) figures.framesDropped += figures.framesUnsent;
    summary.framesDropped += figures.framesDropped;
    if (events.left) events.left(peers[id], reason, figures);
    peers.erase(id);
    toldBehind.erase(id);
    lastSent.erase(id);
  };

  while (keepServing()) {
    const Clock::time_point now = Clock::now();
    if (start) replay.advance(std::chrono::duration_cast<std::chrono::microseconds>(now - *start));
    std::vector<KissListener::ClientId> blocked;
    bool more = false;  // a client has more to take at once
    for (const auto& [id, peer] : peers) {
      if (events.fellBehind && replay.figures(id).framesDropped > 0 && toldBehind.insert(id).second) {
        events.fellBehind(peer);
      }
      for (int k = 0;; ++k) {
        const std::span<const std::uint8_t> bytes = replay.next(id);
        if (bytes.empty()) {
          if (listener.sendsNoMore(id) && now - lastSent[id] >= kQuietProbe && listener.send(id, kProbe) > 0) {
            lastSent[id] = now;
          }
          break;
        }
        if (k == kSendsPerStep) {
          more = true;
          break;
        }
        const std::size_t taken = listener.send(id, bytes);
        replay.sent(id, taken);
        if (taken > 0) lastSent[id] = now;
        if (taken < bytes.size()) {
          blocked.push_back(id);
          break;
        }
      }
    }
    if (replay.released()) {
      if (!flushUntil) flushUntil = now + kReplayFlushTime;
      if (!replay.anyQueued() || now >= *flushUntil) {
        summary.replayEnded = true;
        break;
      }
    }
    milliseconds wait = more ? milliseconds(0) : kStepWait;
    if (const auto due = replay.nextDue(); start && due) {
      // In the due time's own units: one far ahead would not fit the clock's nanoseconds.
      const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - *start);
      wait = std::min(wait, std::chrono::ceil<milliseconds>(*due - elapsed));
    }
    if (flushUntil) wait = std::min(wait, std::chrono::ceil<milliseconds>(*flushUntil - now));
    KissListener::Activity activity = listener.wait(std::max(wait, milliseconds(0)), blocked);
    for (const KissListener::Activity::Left& left : activity.left) leave(left.id, left.reason);
    for (const std::string& peer : activity.refused) {
      if (events.refused) events.refused(peer);
    }
    for (const KissListener::Activity::Joined& joined : activity.joined) {
      // Joined now, a client hears what the next step releases: the first client, the start.
      if (!start) start = Clock::now();
      replay.join(joined.id);
      peers[joined.id] = joined.peer;
      lastSent[joined.id] = Clock::now();
      ++summary.clients;
      if (events.joined) events.joined(joined.peer);
    }
  }
  const std::string reason = summary.replayEnded ? "the replay ended" : "the server stopped";
  while (!peers.empty()) {
    const KissListener::ClientId id = peers.begin()->first;
    listener.close(id);
    leave(id, reason);
  }
  return summary;
}

}  // namespace velmora4
