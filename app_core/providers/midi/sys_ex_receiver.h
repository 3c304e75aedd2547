#pragma once

#include <cstddef>
#include <vector>

namespace mix {

// Reassembly state carried from one received packet to the next: the
// messages the last packet completed and the message begun but not ended.
// Real-time bytes (0xF8 to 0xFF) are never part of a message, wherever
// they fall; they leave the state as it was.
struct SysExReceiver {
  // The protocol's longest message is 31 bytes; a begun message that grows
  // past this is garbage and is dropped until the next start byte.
  static constexpr std::size_t maxMessageLength = 1024;

  std::vector<std::vector<int>> completed;
  std::vector<int> pending;
  // A begun message went over the bound; bytes are dropped until the next 0xF0.
  bool discarding = false;
  // How many over-long messages this packet dropped.
  int dropped = 0;

  // Folds one packet into the state.
  static SysExReceiver receive(SysExReceiver previous, const std::vector<int>& packet);
};

}  // namespace mix
