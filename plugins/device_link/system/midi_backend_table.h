#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "plugins/device_link/system/common/midi_service_state.h"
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
  // What the status says of the service when it asks apart from the layer,
  // under a client name of the probe's: its state, "ready" or why not, and
  // the detail that explains it.
  MidiServiceState (*status)(const char* clientName);
  // Whether that asking opens no client of the service (a device node is
  // opened and closed), so that the status asks whatever is in use.
  // Otherwise it asks only where the answer matters, while no other
  // service is in use or requested, and not while the layer on the service
  // can tell (MidiSystem::serviceAnswers): a client opened beside the
  // layer's after its server went may take the layer's with it.
  bool askedAlways;
  // The state the status gives while the layer on the service says it does
  // not answer, "ready" while it does; none where the status does not take
  // the layer's word (a service always asked).
  const char* silentState;
  // Where the program's first open has a slow part that can begin beside
  // the rest of the start-up, when the environment asks for this service:
  // begins it, for the program's client and its two ports; and calls
  // `then` once no such open is under way. None where there is none.
  void (*openAhead)(const char* clientName, const char* inputPort, const char* outputPort);
  void (*whenOpenedAhead)(std::function<void()> then);
};

std::span<const MidiBackendRow> midiBackends();
// The row of that name, or none.
const MidiBackendRow* midiBackendNamed(std::string_view name);
// The row of that backend, or none (for none).
const MidiBackendRow* midiBackendRow(MidiBackend backend);
// The row's name; "none" for none.
const char* midiBackendName(MidiBackend backend);

}  // namespace mix
