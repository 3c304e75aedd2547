#pragma once

#include <functional>
#include <string>

#include "plugins/device_link/system/common/midi_service_state.h"

namespace mix {

// The ALSA sequencer as the status sees it: by opening its device node,
// apart from the ALSA layer, so that the answer says what the kernel says.
class AlsaSequencerNode {
public:
  static constexpr const char* path = "/dev/snd/seq";

  // Opens the node for reading and writing and closes it again: 0, or the
  // errno of the failed open.
  using OpenNode = std::function<int(const std::string& node)>;

  struct Finding {
    std::string state;
    std::string group;
    std::string owner;
    bool operator==(const Finding&) const = default;
  };

  // "ready", "noDevice", "permissionDenied" or "failed"; with a refusal,
  // who may open the node (accessOf).
  static Finding classify(const std::string& node, const OpenNode& open);
  // The same as the status gives it: the state, and the detail "group"
  // and "owner", each "" where it says nothing.
  static MidiServiceState state(const std::string& node, const OpenNode& open);
  static int openReadWrite(const std::string& node);
  // Who may open the node by its mode: its group's name (or number, when
  // the group has no name) when the group may read and write it; else its
  // owner's, when nobody else may. Both "" when the node cannot be read,
  // or when everybody may and something else refused.
  static Finding accessOf(const std::string& node);
};

}  // namespace mix
