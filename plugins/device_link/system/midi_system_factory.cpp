#include "plugins/device_link/system/midi_system_factory.h"

#include <cstdlib>

#include "plugins/device_link/system/alsa_midi_system.h"
#include "plugins/device_link/system/alsa_sequencer.h"
#include "plugins/device_link/system/empty_midi_system.h"
#include "plugins/device_link/system/jack_midi_client.h"
#include "plugins/device_link/system/jack_midi_system.h"

namespace mix {

namespace {

// The probe's client is gone again before the real one opens.
constexpr const char* probeClientName = "AppMidiClient";

}  // namespace

MidiBackend MidiSystemFactory::choose(std::optional<std::string_view> requested,
                                      const std::function<bool()>& alsaOpens,
                                      const std::function<bool()>& jackAnswers) {
  if (requested == "alsa") return MidiBackend::alsa;
  if (requested == "jack") return MidiBackend::jack;
  if (alsaOpens()) return MidiBackend::alsa;
  if (jackAnswers()) return MidiBackend::jack;
  return MidiBackend::none;
}

MidiBackend MidiSystemFactory::chooseForThisMachine() {
  std::optional<std::string_view> requested;
  if (const char* value = std::getenv(environmentVariable); value && *value) requested = value;
  return choose(
      requested, [] { return AlsaSequencer::available(); },
      [] { return JackMidiClient::serverAnswers(probeClientName); });
}

std::unique_ptr<MidiSystem> MidiSystemFactory::create(MidiBackend backend) {
  switch (backend) {
    case MidiBackend::alsa: return std::make_unique<AlsaMidiSystem>();
    case MidiBackend::jack: return std::make_unique<JackMidiSystem>();
    case MidiBackend::none: break;
  }
  return std::make_unique<EmptyMidiSystem>();
}

}  // namespace mix
