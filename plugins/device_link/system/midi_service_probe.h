#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "plugins/device_link/system/common/midi_system.h"

namespace mix {

// What the machine's MIDI services look like from here, as texts for the
// app's diagnostics: why no interface is found. The ALSA sequencer is
// judged by opening its device node, apart from the ALSA layer, so the
// answer says what the kernel says.
struct MidiServiceEntry {
  std::string name;   // the backend's row name
  // alsa: "ready", "noDevice", "permissionDenied", "failed";
  // jack: "ready", "noServer", "unknown" (not asked)
  std::string state;
  // Pairs of key and text. alsa: "group", when permission is denied, the
  // node's group where that group may read and write it; "owner", else
  // where only the node's owner may, that owner. jack: none.
  std::vector<std::pair<std::string, std::string>> detail;
  bool operator==(const MidiServiceEntry&) const = default;
};

struct MidiServiceReport {
  std::string service;             // "alsa", "jack", "none": in use right now
  std::string requested = "auto";  // "alsa", "jack": the one service the program may use
  // One entry per backend, in the table's order.
  std::vector<MidiServiceEntry> services;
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
    std::string owner;
    bool operator==(const Alsa&) const = default;
  };

  // The machine's node, opener and JACK server, and the service the
  // environment asks for (MidiSystemFactory::requested()).
  MidiServiceProbe();
  // `requested`: none when the machine chooses.
  MidiServiceProbe(std::string sequencerPath, OpenNode open, std::function<bool()> jackAnswers,
                   MidiBackend requested = MidiBackend::none);

  // JACK is asked unless ALSA is in use or requested; while the layer in
  // use can tell (`inUseAnswers`, MidiSystem::serviceAnswers) its answer
  // stands for the service in use and no client is opened to ask.
  MidiServiceReport read(MidiBackend inUse, std::optional<bool> inUseAnswers = std::nullopt) const;

  static Alsa classifyAlsa(const std::string& path, const OpenNode& open);
  static int openReadWrite(const std::string& path);
  // Who may open the path by its mode: its group's name (or number, when
  // the group has no name) when the group may read and write it; else its
  // owner's, when nobody else may. Both "" when the path cannot be read,
  // or when everybody may and something else refused.
  static Alsa accessOf(const std::string& path);

private:
  std::string sequencerPath_;
  OpenNode open_;
  std::function<bool()> jackAnswers_;
  MidiBackend requested_;
};

}  // namespace mix
