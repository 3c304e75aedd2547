#pragma once

#include <atomic>
#include <cstdint>
#include <limits>

namespace mix {

// When the JACK process callback rings the event loop for what it
// received. Each wake-up of the loop costs far more than a cycle's check,
// so a stream of data is rung about once a hold rather than once a cycle,
// as the plug-in's packet queue takes it (PacketQueue):
//   - the first data after a quiet spell, at least `streamGap` after the
//     last ring, rings at once;
//   - data that follows the last ring more closely is held, and rung at
//     the first cycle at least `hold` after the last ring, with whatever
//     came meanwhile;
//   - for `reply` after a message went out (sent()) the program waits for
//     the device's answer: data, and data held, rings at once.
// The callback sees the end of a hold only at its next cycle, so held data
// is rung at most one period (5.3 ms at 256 frames and 48 kHz) after the
// hold's end.
//
// Times are microseconds on one monotonic clock. Lock-free: cycle()
// is the process callback's alone and allocates nothing; sent() is for any
// thread.
class JackWakePacer {
public:
  struct Timing {
    std::int64_t hold = 0;
    std::int64_t streamGap = 0;
    std::int64_t reply = 0;
  };

  JackWakePacer() = default;
  explicit JackWakePacer(Timing timing) : timing_(timing) {}
  // Before the first cycle() that uses it, ordered with it by the caller.
  void setTiming(Timing timing) { timing_ = timing; }

  // A message went out at `now`.
  void sent(std::int64_t now) { lastSend_.store(now, std::memory_order_seq_cst); }

  // One cycle at `now`, which brought data when `arrived`: whether to ring
  // the loop now.
  bool cycle(std::int64_t now, bool arrived) {
    if (!arrived && !held_) return false;
    bool ring;
    if (now - lastSend_.load(std::memory_order_seq_cst) < timing_.reply) {
      ring = true;
    } else if (held_) {
      ring = now - lastRing_ >= timing_.hold;
    } else {
      ring = now - lastRing_ >= timing_.streamGap;
    }
    held_ = !ring;
    if (ring) lastRing_ = now;
    return ring;
  }

  // Data waits for a later cycle.
  bool holding() const { return held_; }

private:
  // Far enough back that every gap from it is long, and no difference
  // overflows.
  static constexpr std::int64_t never = std::numeric_limits<std::int64_t>::min() / 4;

  Timing timing_;
  std::atomic<std::int64_t> lastSend_{never};
  std::int64_t lastRing_ = never;
  bool held_ = false;
};

}  // namespace mix
