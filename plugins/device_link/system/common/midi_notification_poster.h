#pragma once

#include <memory>
#include <mutex>

#include "plugins/device_link/system/common/midi_system.h"
#include "runtime/scheduling/scheduler.h"

namespace mix {

// Hands setup notifications from a system's own threads to the client's
// callback on the event loop it was opened on. A notification still on its
// way when the client goes is dropped, so the callback never runs after
// clientDispose; and one posted after that loop has gone goes nowhere (the
// threads that post outlive the loop at the program's exit).
class MidiNotificationPoster {
public:
  // On the event loop (Scheduler::current()).
  void open(MidiNotifyCallback notify);
  void close();
  // Any thread.
  void post(MidiNotificationId id, std::uint64_t lostPackets = 0);

private:
  std::mutex mutex_;
  std::shared_ptr<MidiNotifyCallback> notify_;
  std::shared_ptr<LoopMailbox> loop_;
};

}  // namespace mix
