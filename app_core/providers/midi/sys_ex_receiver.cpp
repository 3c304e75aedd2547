#include "app_core/providers/midi/sys_ex_receiver.h"

namespace mix {

SysExReceiver SysExReceiver::receive(SysExReceiver previous, const std::vector<int>& packet) {
  SysExReceiver next;
  // The list of completed messages is emptied here; its room is kept for
  // the next packet. A message that completed took the pending buffer
  // along; unless its reader moved it out, its room serves the next one.
  next.completed = std::move(previous.completed);
  next.pending = std::move(previous.pending);
  if (next.pending.capacity() == 0 && !next.completed.empty()) {
    next.pending = std::move(next.completed.back());
    next.pending.clear();
  }
  next.completed.clear();
  next.discarding = previous.discarding;
  for (int b : packet) {
    if (b == 0xF0) {
      // A new start drops whatever was pending without a message.
      next.pending.clear();
      // Room for a whole report at once: the longest is 31 bytes.
      next.pending.reserve(32);
      next.pending.push_back(b);
      next.discarding = false;
    } else if (b >= 0xF8) {
      // Real-time bytes (clock, active sensing, ...) may come between any two
      // bytes of a message and belong to no message: kept, they would turn a
      // valid report into garbage.
      continue;
    } else if (next.discarding || next.pending.empty()) {
      // Outside a message (or inside a dropped one): not ours.
      continue;
    } else if (next.pending.size() >= maxMessageLength) {
      next.pending.clear();
      next.discarding = true;
      ++next.dropped;
    } else {
      next.pending.push_back(b);
      if (b == 0xF7) {
        next.completed.push_back(std::move(next.pending));
        next.pending.clear();
      }
    }
  }
  return next;
}

}  // namespace mix
