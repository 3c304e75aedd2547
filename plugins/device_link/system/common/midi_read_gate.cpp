/*
 * Serialises opening, closing and delivery with one mutex.
 */
#include "plugins/device_link/system/common/midi_read_gate.h"

namespace mix {

void MidiReadGate::open(MidiReadCallback read) {
  std::lock_guard lock(mutex_);
  read_ = std::move(read);
}

void MidiReadGate::close() {
  std::lock_guard lock(mutex_);
  read_ = nullptr;
}

void MidiReadGate::deliver(const MidiPacketList& packets, const MidiConnectionRef& connRef) {
  std::lock_guard lock(mutex_);
  // Called under the lock, so the callback must not call back into this gate.
  if (read_) read_(packets, connRef);
}

}  // namespace mix
