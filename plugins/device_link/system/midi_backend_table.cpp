#include "plugins/device_link/system/midi_backend_table.h"

#include <array>

#include "plugins/device_link/system/alsa/alsa_midi_system.h"
#include "plugins/device_link/system/alsa/alsa_sequencer.h"
#include "plugins/device_link/system/jack/jack_midi_client.h"
#include "plugins/device_link/system/jack/jack_midi_system.h"

namespace mix {

namespace {

// The probe's client is gone again before the real one opens.
const std::array<MidiBackendRow, 2> rows{{
    {MidiBackend::alsa, "alsa", [](const char*) { return AlsaSequencer::available(); },
     []() -> std::unique_ptr<MidiSystem> { return std::make_unique<AlsaMidiSystem>(); }, false},
    {MidiBackend::jack, "jack", [](const char* clientName) { return JackMidiClient::serverAnswers(clientName); },
     []() -> std::unique_ptr<MidiSystem> { return std::make_unique<JackMidiSystem>(); }, true},
}};

}  // namespace

std::span<const MidiBackendRow> midiBackends() { return rows; }

const MidiBackendRow* midiBackendNamed(std::string_view name) {
  for (const MidiBackendRow& row : rows)
    if (name == row.name) return &row;
  return nullptr;
}

const MidiBackendRow* midiBackendRow(MidiBackend backend) {
  for (const MidiBackendRow& row : rows)
    if (row.backend == backend) return &row;
  return nullptr;
}

const char* midiBackendName(MidiBackend backend) {
  const MidiBackendRow* row = midiBackendRow(backend);
  return row ? row->name : "none";
}

}  // namespace mix
