#pragma once

#include <mutex>

#include "plugins/device_link/system/common/midi_system.h"

namespace mix {

// The input port's read callback, as the receiving thread calls it. Closing
// waits for a delivery in progress, so that once the port is disposed no
// read runs any more, not even one that had begun.
class MidiReadGate {
public:
  void open(MidiReadCallback read);
  // Returns once no delivery is in progress; none begins after it.
  void close();
  // Receiving thread; does nothing while closed. On the loop (JACK) it
  // runs in a task of its own, never inside close().
  void deliver(const MidiPacketList& packets, const MidiConnectionRef& connRef);

private:
  std::mutex mutex_;  // held for the whole of a delivery
  MidiReadCallback read_;
};

}  // namespace mix
