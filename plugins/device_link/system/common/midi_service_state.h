#pragma once

#include <string>
#include <utility>
#include <vector>

namespace mix {

// What the status says of one system MIDI service, in the words of that
// service's row: its state ("ready", or why not; "unknown" where it was not
// asked) and pairs of key and text that explain it.
struct MidiServiceState {
  std::string state;
  std::vector<std::pair<std::string, std::string>> detail;
  bool operator==(const MidiServiceState&) const = default;
};

}  // namespace mix
