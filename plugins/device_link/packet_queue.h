#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "runtime/channels/value.h"

namespace mix::device_link {

// What waits between the MIDI service's receive thread and the event loop.
// A real interface sends a few hundred short packets a second; the bounds
// are far above that and only a flood, or a loop that has stopped, reaches
// them. Then the oldest packets give way, whole: the plug-in knows no
// protocol, and the app side already drops a message that lost a piece.
class PacketQueue {
public:
  static constexpr std::size_t maxPackets = 16384;
  static constexpr std::size_t maxBytes = 4 * 1024 * 1024;

  struct Packet {
    std::uint32_t source = 0;
    Bytes bytes;
  };

  struct Batch {
    std::vector<Packet> packets;  // oldest first
    // Packets that gave way since the last take.
    std::uint64_t dropped = 0;
  };

  // Any thread. True when no take is due yet: the caller then arranges one,
  // so that one task of the loop carries everything that piles up meanwhile.
  bool push(std::uint32_t source, Bytes bytes);

  // Everything waiting; a push after this arranges the next take.
  Batch take();

  // Forgets what waits, without counting it as dropped: a packet that no
  // listener will see is lost like one that came while nobody listened.
  // Gives the packets that gave way since the last take.
  std::uint64_t clear();

private:
  std::mutex mutex_;
  std::deque<Packet> packets_;
  std::size_t bytes_ = 0;
  std::uint64_t dropped_ = 0;
  bool takeDue_ = false;
};

}  // namespace mix::device_link
