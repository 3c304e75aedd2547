#pragma once

#include <cstdint>

namespace mix {

// Received MIDI data that never reached the app: the MIDI service or the
// plug-in had to drop it (a flood, or a loop that fell behind). Whatever
// it carried, a change of a setting among it, is not coming again.
struct MidiInputLoss {
  // How many packets, where that is known; 0 when it is not.
  std::uint64_t packets = 0;
  bool operator==(const MidiInputLoss&) const = default;
};

}  // namespace mix
