#pragma once

#include <cstddef>
#include <vector>

#include "launcher/osc/osc_peer.h"
#include "runtime/scheduling/scheduler.h"

namespace mix {

// Who asked for feedback: each subscription lasts `lifetime` after its
// last renewal (a subscribe again) on the scheduler's clock, and there are
// at most `most` of each kind, so that a sender that went away, or many,
// cost nothing for long.
class OscSubscribers {
public:
  enum class Kind { settings, meters };
  enum class Outcome { added, renewed, full };

  static constexpr Duration defaultLifetime{60000};
  static constexpr std::size_t defaultMost = 16;

  explicit OscSubscribers(Scheduler& scheduler, Duration lifetime = defaultLifetime, std::size_t most = defaultMost);

  Outcome subscribe(Kind kind, const OscPeer& peer);
  // Those whose subscription of `kind` has not expired; the expired ones
  // are dropped.
  std::vector<OscPeer> current(Kind kind);
  bool any(Kind kind) { return !current(kind).empty(); }

private:
  struct Entry {
    Kind kind;
    OscPeer peer;
    Duration until;
  };
  void dropExpired();

  Scheduler& scheduler_;
  const Duration lifetime_;
  const std::size_t most_;
  std::vector<Entry> entries_;
};

}  // namespace mix
