#pragma once

#include <string>

namespace mix {

// One endpoint as the MIDI plug-in lists it. The handle is passed back
// unchanged to connect, disconnect and send.
struct MidiDevice {
  std::string name;
  std::string handleId;
  bool operator==(const MidiDevice&) const = default;
};

}  // namespace mix
