#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace mix {

// Cuts outgoing MIDI bytes into the pieces a sequencer carries as separate
// events: System Exclusive chunks (a whole message, or the part of one that
// this send holds) and runs of other bytes for the MIDI event encoder.
// Remembers across sends whether a System Exclusive message is still open,
// so that a message sent in several parts stays one message.
class SysExSplitter {
public:
  struct Piece {
    bool sysEx = false;
    std::vector<std::uint8_t> bytes;
    bool operator==(const Piece&) const = default;
  };

  std::vector<Piece> split(std::span<const std::uint8_t> bytes);
  bool inSysEx() const { return inSysEx_; }

private:
  bool inSysEx_ = false;
};

}  // namespace mix
