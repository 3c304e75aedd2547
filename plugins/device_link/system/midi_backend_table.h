#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "plugins/device_link/system/common/midi_system.h"

namespace mix {

// One row per system MIDI service the layer can sit on, in the order the
// machine tries them when nothing is requested. The factory, the probe and
// the command line read these rows, so a new backend is its folder, its
// row and its CMake lines.
struct MidiBackendRow {
  MidiBackend backend;
  // As the option, the environment variable and the status spell it.
  const char* name;
  // Whether the service can be used now, asked under a client name of the
  // caller's (a probe's must not be taken for the program's client).
  bool (*answers)(const char* clientName);
  // The layer on this service as it is now.
  std::unique_ptr<MidiSystem> (*create)();
  // Whether the layer's own open fails at once without the service, so the
  // program's layer needs no probe before it.
  bool openIsTheProbe;
};

std::span<const MidiBackendRow> midiBackends();
// The row of that name, or none.
const MidiBackendRow* midiBackendNamed(std::string_view name);
// The row of that backend, or none (for none).
const MidiBackendRow* midiBackendRow(MidiBackend backend);
// The row's name; "none" for none.
const char* midiBackendName(MidiBackend backend);

}  // namespace mix
