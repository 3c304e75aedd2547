/*
 * Keeps one flat list of peers with the time each subscription ends. Both entry points drop lapsed
 * entries first, so no timer is needed and the limit counts live subscriptions only.
 */
#include "launcher/osc/osc_subscribers.h"

#include <algorithm>

namespace mix {

OscSubscribers::OscSubscribers(Scheduler& scheduler, Duration lifetime, std::size_t most)
    : scheduler_(scheduler), lifetime_(lifetime), most_(most) {}

void OscSubscribers::dropExpired() {
  const Duration now = scheduler_.now();
  // The end time itself is already too late: with a lifetime of 60000, an entry made at 1000 is
  // gone at 61000.
  std::erase_if(entries_, [now](const Entry& e) { return e.until <= now; });
}

OscSubscribers::Outcome OscSubscribers::subscribe(Kind kind, const OscPeer& peer) {
  dropExpired();
  const Duration until = scheduler_.now() + lifetime_;
  for (Entry& e : entries_) {
    if (e.kind == kind && e.peer == peer) {
      e.until = until;
      return Outcome::renewed;
    }
  }
  // Counted only after the search for a renewal, so a peer already listed can renew even when its
  // kind is full.
  if (static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), [kind](const Entry& e) {
        return e.kind == kind;
      })) >= most_) {
    return Outcome::full;
  }
  entries_.push_back({kind, peer, until});
  return Outcome::added;
}

std::vector<OscPeer> OscSubscribers::current(Kind kind) {
  dropExpired();
  std::vector<OscPeer> peers;
  for (const Entry& e : entries_)
    if (e.kind == kind) peers.push_back(e.peer);
  return peers;
}

}  // namespace mix
