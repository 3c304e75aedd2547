#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "app_core/models/midi/sys_ex.h"

namespace mix {

// Joins the packets the simulator receives into complete System Exclusive
// messages, the way the interface's own receiver does: a message runs from
// F0 to F7 across any number of packets; bytes outside a message, and a
// message cut short by another status byte, are dropped; real-time bytes
// inside a message are skipped.
class SimMessageAssembler {
public:
  // A begun message longer than this, start and end bytes included, is
  // dropped; the longest message of the protocol has 31 bytes.
  static constexpr std::size_t maxLength = 1024;

  // The messages that this packet completes, in order.
  std::vector<MidiBytes> feed(std::span<const std::uint8_t> packet);

private:
  bool inMessage_ = false;
  MidiBytes current_;
};

}  // namespace mix
