#pragma once

#include <vector>

namespace mix {

// The bytes of one received MIDI packet: part of a message, one message or
// several; joining and splitting happens further up.
struct MidiMessage {
  std::vector<int> msg;
  bool operator==(const MidiMessage&) const = default;
};

}  // namespace mix
