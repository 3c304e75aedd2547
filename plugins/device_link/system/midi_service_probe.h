#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "plugins/device_link/system/common/midi_service_state.h"
#include "plugins/device_link/system/common/midi_system.h"

namespace mix {

// What the machine's MIDI services look like from here, as texts for the
// app's diagnostics: why no interface is found.
struct MidiServiceEntry {
  std::string name;   // the backend's row name
  // In the row's words (MidiBackendRow::status): alsa: "ready", "noDevice",
  // "permissionDenied", "failed"; jack: "ready", "noServer"; any row
  // "unknown" where it was not asked.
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
  // How one service is asked apart from the layer.
  using Ask = std::function<MidiServiceState()>;

  // Each row asked as it says (MidiBackendRow::status), and the service the
  // environment asks for (MidiSystemFactory::requested()).
  MidiServiceProbe();
  // `asks`: one per row, in the table's order (a row without one is never
  // asked); `requested`: none when the machine chooses.
  explicit MidiServiceProbe(std::vector<Ask> asks, MidiBackend requested = MidiBackend::none);

  // Asks each row where its MidiBackendRow::askedAlways says; while the
  // layer in use can tell (`inUseAnswers`, MidiSystem::serviceAnswers) its
  // answer stands for a service that is not always asked, and no client is
  // opened to ask.
  MidiServiceReport read(MidiBackend inUse, std::optional<bool> inUseAnswers = std::nullopt) const;

private:
  std::vector<Ask> asks_;
  MidiBackend requested_;
};

}  // namespace mix
