/*
 * Keeps the fixed table of MIDI services that a plug-in's reply is checked against, and answers
 * lookups by name in that table and in a status already read.
 */
#include "device_link/midi_service_status.h"

namespace mix {

namespace {

// The sequencer's node, when it refused, names who may open it.
const std::vector<KnownMidiService> rows{
    {"alsa", {"ready", "noDevice", "permissionDenied", "failed"}, "permissionDenied", {"group", "owner"}},
    {"jack", {"ready", "noServer"}, nullptr, {}},
};

}  // namespace

std::span<const KnownMidiService> knownMidiServices() { return rows; }

// The result points into the static table, so callers may keep it but never free it.
const KnownMidiService* knownMidiService(std::string_view name) {
  for (const KnownMidiService& row : rows)
    if (name == row.name) return &row;
  return nullptr;
}

std::string MidiServiceStatus::stateOf(std::string_view name) const {
  for (const Service& s : services)
    if (s.name == name) return s.state;
  return {};
}

// For a status read from a reply, "alsa" in state "ready" gives "" for "group", since its detail
// is kept only with "permissionDenied".
std::string MidiServiceStatus::detailOf(std::string_view name, std::string_view key) const {
  for (const Service& s : services) {
    if (s.name != name) continue;
    for (const auto& [k, text] : s.detail)
      if (k == key) return text;
  }
  return {};
}

}  // namespace mix
