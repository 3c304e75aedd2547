#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mix {

// A system MIDI service this side can read the plug-in's word on: its name
// as the plug-in spells it, the states it may report, and the detail kept
// with one of them. A service the plug-in names without a row here reads
// as unknown, as one added to a newer plug-in would.
struct KnownMidiService {
  const char* name;
  std::vector<const char*> states;
  // The state whose detail explains it, and the keys of that detail; none
  // where the service has no detail.
  const char* detailState;
  std::vector<const char*> detailKeys;
};

// In the order the status lists them.
std::span<const KnownMidiService> knownMidiServices();
// The row of that name, or none.
const KnownMidiService* knownMidiService(std::string_view name);

// What the plug-in can say about the MIDI services, for telling the user why
// no interface is found. Every field is unknown where the plug-in said
// nothing usable, so an older plug-in reads as "nothing known".
struct MidiServiceStatus {
  // One known service in a state its row knows.
  struct Service {
    std::string name;
    std::string state;
    // Pairs of key and text, only of the keys its row keeps with `state`,
    // and only texts that say something.
    std::vector<std::pair<std::string, std::string>> detail;
    bool operator==(const Service&) const = default;
  };

  // The system MIDI service the plug-in runs on right now: a known name or
  // "none"; "" where the plug-in said nothing usable.
  std::string service;
  // Which services the program may use: "auto", whichever the machine
  // offers, or the one known name it was told to (the option or the
  // environment); "" where the plug-in said nothing usable.
  std::string requested;
  // Each service of a known state, in the order of knownMidiServices().
  std::vector<Service> services;

  // That service's state; "" where unknown.
  std::string stateOf(std::string_view name) const;
  // The text of that service's detail under `key`; "" where there is none.
  std::string detailOf(std::string_view name, std::string_view key) const;
  // As the plug-in and the option spell the service in use: a name,
  // "none", and "unknown" where the plug-in said nothing usable.
  std::string serviceName() const { return service.empty() ? "unknown" : service; }
  // The service in use; "" while none is or the plug-in cannot tell.
  std::string inUse() const { return service == "none" ? std::string() : service; }

  bool operator==(const MidiServiceStatus&) const = default;
};

}  // namespace mix
