/*
 * Ties each MIDI backend to a constant row of names, flags and functions, through which a caller
 * can probe a service, read its state or create its MidiSystem without naming a concrete class.
 * The functions capture nothing, so a row keeps no state between calls. The lookups scan the table
 * in order and return pointers into it, valid as long as the program runs.
 */
#include "plugins/device_link/system/midi_backend_table.h"

#include <array>

#include "plugins/device_link/system/alsa/alsa_midi_system.h"
#include "plugins/device_link/system/alsa/alsa_sequencer.h"
#include "plugins/device_link/system/alsa/alsa_sequencer_node.h"
#include "plugins/device_link/system/jack/jack_midi_client.h"
#include "plugins/device_link/system/jack/jack_midi_system.h"

namespace mix {

namespace {

// The probe's client is gone again before the real one opens.
const std::array<MidiBackendRow, 2> rows{{
    {.backend = MidiBackend::alsa,
     .name = "alsa",
     .answers = [](const char*) { return AlsaSequencer::available(); },
     .create = []() -> std::unique_ptr<MidiSystem> { return std::make_unique<AlsaMidiSystem>(); },
     .openIsTheProbe = false,
     // The node says what the kernel says, whichever service is in use.
     .status = [](const char*) { return AlsaSequencerNode::state(AlsaSequencerNode::path, &AlsaSequencerNode::openReadWrite); },
     .askedAlways = true,
     .silentState = nullptr,
     .openAhead = nullptr,
     .whenOpenedAhead = nullptr},
    {.backend = MidiBackend::jack,
     .name = "jack",
     .answers = [](const char* clientName) { return JackMidiClient::serverAnswers(clientName); },
     .create = []() -> std::unique_ptr<MidiSystem> { return std::make_unique<JackMidiSystem>(); },
     .openIsTheProbe = true,
     .status = [](const char* clientName) {
       // Spelled the same as silentState below, so both name one state.
       return MidiServiceState{JackMidiClient::serverAnswers(clientName) ? "ready" : "noServer", {}};
     },
     .askedAlways = false,
     .silentState = "noServer",
     // Opening a client with its ports is a round of messages with the
     // server each.
     .openAhead = [](const char* clientName, const char* inputPort, const char* outputPort) {
       // True marks the input port, as in JackMidiSystem's addPort calls.
       JackMidiClient::openAhead(clientName, {{inputPort, true}, {outputPort, false}});
     },
     .whenOpenedAhead = &JackMidiClient::whenOpenedAhead},
}};

}  // namespace

std::span<const MidiBackendRow> midiBackends() { return rows; }

// Compares the whole text, case included: "jack" finds the second row, "JACK" gives null.
const MidiBackendRow* midiBackendNamed(std::string_view name) {
  for (const MidiBackendRow& row : rows)
    if (name == row.name) return &row;
  return nullptr;
}

// Null for a value without a row, so the result needs a check before use.
const MidiBackendRow* midiBackendRow(MidiBackend backend) {
  for (const MidiBackendRow& row : rows)
    if (row.backend == backend) return &row;
  return nullptr;
}

// Falls back to "none", which midiBackendNamed in turn does not find.
const char* midiBackendName(MidiBackend backend) {
  const MidiBackendRow* row = midiBackendRow(backend);
  return row ? row->name : "none";
}

}  // namespace mix
