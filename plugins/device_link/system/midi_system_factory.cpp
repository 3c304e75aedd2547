#include "plugins/device_link/system/midi_system_factory.h"

#include <cstdlib>

#include "plugins/device_link/system/empty_midi_system.h"
#include "plugins/device_link/system/hand_over_midi_system.h"
#include "plugins/device_link/system/jack/jack_midi_client.h"
#include "plugins/device_link/system/midi_backend_table.h"

namespace mix {

namespace {

std::optional<std::string_view> requestedBackend() {
  if (const char* value = std::getenv(MidiSystemFactory::environmentVariable); value && *value) return value;
  return std::nullopt;
}

// The backend a request names, or none.
MidiBackend named(std::optional<std::string_view> requested) {
  const MidiBackendRow* row = requested ? midiBackendNamed(*requested) : nullptr;
  return row ? row->backend : MidiBackend::none;
}

}  // namespace

MidiBackend MidiSystemFactory::choose(std::optional<std::string_view> requested,
                                      const std::function<bool()>& alsaOpens,
                                      const std::function<bool()>& jackAnswers) {
  if (const MidiBackend backend = named(requested); backend != MidiBackend::none) return backend;
  if (alsaOpens()) return MidiBackend::alsa;
  if (jackAnswers()) return MidiBackend::jack;
  return MidiBackend::none;
}

MidiServices MidiServices::ofThisMachine() {
  // The probe's client is gone again before the real one opens.
  const MidiBackendRow& alsa = *midiBackendRow(MidiBackend::alsa);
  const MidiBackendRow& jack = *midiBackendRow(MidiBackend::jack);
  return {[&alsa] { return alsa.answers(MidiSystemFactory::clientName); },
          [&jack] { return jack.answers(MidiSystemFactory::clientName); }, alsa.create, jack.create};
}

MidiBackend MidiSystemFactory::chooseForThisMachine() {
  MidiServices services = MidiServices::ofThisMachine();
  return choose(requestedBackend(), services.alsaOpens, services.jackAnswers);
}

MidiBackend MidiSystemFactory::requested() {
  return named(requestedBackend());
}

std::unique_ptr<MidiSystem> MidiSystemFactory::create(MidiBackend backend) {
  if (const MidiBackendRow* row = midiBackendRow(backend)) return row->create();
  return std::make_unique<EmptyMidiSystem>();
}

std::unique_ptr<MidiSystem> MidiSystemFactory::create(std::optional<std::string_view> requested,
                                                      MidiServices services) {
  MidiServiceCandidate alsa{MidiBackend::alsa, std::move(services.alsaOpens), std::move(services.createAlsa)};
  MidiServiceCandidate jack{MidiBackend::jack, std::move(services.jackAnswers), std::move(services.createJack)};
  std::vector<MidiServiceCandidate> candidates;
  // The same rule as choose(): a request names the one service to wait for.
  const MidiBackend one = named(requested);
  if (one == MidiBackend::alsa) {
    candidates.push_back(std::move(alsa));
  } else if (one == MidiBackend::jack) {
    candidates.push_back(std::move(jack));
  } else {
    candidates.push_back(std::move(alsa));
    candidates.push_back(std::move(jack));
  }
  return std::make_unique<HandOverMidiSystem>(std::move(candidates));
}

std::unique_ptr<MidiSystem> MidiSystemFactory::create() {
  MidiServices services = MidiServices::ofThisMachine();
  // The layer opens JACK's client itself, which fails at once without a
  // server: that open is the test, and a probe client of its own before it
  // would only double the cost of every start (each open is a round of
  // messages with the server, some 20 ms).
  services.jackAnswers = [] { return true; };
  return create(requestedBackend(), std::move(services));
}

void MidiSystemFactory::openAhead() {
  if (requested() == MidiBackend::jack) JackMidiClient::openAhead(clientName, {{inputPortName, true}, {outputPortName, false}});
}

void MidiSystemFactory::whenOpenedAhead(std::function<void()> then) { JackMidiClient::whenOpenedAhead(std::move(then)); }

}  // namespace mix
