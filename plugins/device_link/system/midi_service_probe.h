#pragma once

#include <functional>
#include <string>

#include "plugins/device_link/system/midi_system.h"

namespace mix {

// What the machine's MIDI services look like from here, as texts for the
// app's diagnostics: why no interface is found. The ALSA sequencer is
// judged by opening its device node, apart from the ALSA layer, so the
// answer says what the kernel says.
struct MidiServiceReport {
  std::string service;    // "alsa", "jack", "none": in use right now
  std::string alsa;       // "ready", "noDevice", "permissionDenied", "failed"
  std::string alsaGroup;  // the node's group when permission is denied
  std::string jack;       // "ready", "noServer", "unknown" (not asked)
  bool operator==(const MidiServiceReport&) const = default;
};

class MidiServiceProbe {
public:
  static constexpr const char* sequencerNode = "/dev/snd/seq";

  // Opens the node for reading and writing and closes it again: 0, or the
  // errno of the failed open.
  using OpenNode = std::function<int(const std::string& path)>;

  struct Alsa {
    std::string state;
    std::string group;
    bool operator==(const Alsa&) const = default;
  };

  // The machine's node, opener and JACK server.
  MidiServiceProbe();
  MidiServiceProbe(std::string sequencerPath, OpenNode open, std::function<bool()> jackAnswers);

  // JACK is asked unless ALSA is in use.
  MidiServiceReport read(MidiBackend inUse) const;

  static Alsa classifyAlsa(const std::string& path, const OpenNode& open);
  static int openReadWrite(const std::string& path);
  // The name of the group owning the path, or its number when the group
  // has no name; "" when the path cannot be read.
  static std::string groupOf(const std::string& path);

private:
  std::string sequencerPath_;
  OpenNode open_;
  std::function<bool()> jackAnswers_;
};

}  // namespace mix
