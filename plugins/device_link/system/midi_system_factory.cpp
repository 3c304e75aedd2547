#include "plugins/device_link/system/midi_system_factory.h"

#include <cstdlib>

#include "plugins/device_link/system/alsa/alsa_midi_system.h"
#include "plugins/device_link/system/alsa/alsa_sequencer.h"
#include "plugins/device_link/system/empty_midi_system.h"
#include "plugins/device_link/system/hand_over_midi_system.h"
#include "plugins/device_link/system/jack/jack_midi_client.h"
#include "plugins/device_link/system/jack/jack_midi_system.h"

namespace mix {

namespace {

std::optional<std::string_view> requestedBackend() {
  if (const char* value = std::getenv(MidiSystemFactory::environmentVariable); value && *value) return value;
  return std::nullopt;
}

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

MidiServices MidiServices::ofThisMachine() {
  // The probe's client is gone again before the real one opens.
  return {[] { return AlsaSequencer::available(); },
          [] { return JackMidiClient::serverAnswers(MidiSystemFactory::clientName); },
          [] { return std::make_unique<AlsaMidiSystem>(); }, [] { return std::make_unique<JackMidiSystem>(); }};
}

MidiBackend MidiSystemFactory::chooseForThisMachine() {
  MidiServices services = MidiServices::ofThisMachine();
  return choose(requestedBackend(), services.alsaOpens, services.jackAnswers);
}

MidiBackend MidiSystemFactory::requested() {
  const auto value = requestedBackend();
  if (value == "alsa") return MidiBackend::alsa;
  if (value == "jack") return MidiBackend::jack;
  return MidiBackend::none;
}

std::unique_ptr<MidiSystem> MidiSystemFactory::create(MidiBackend backend) {
  switch (backend) {
    case MidiBackend::alsa: return std::make_unique<AlsaMidiSystem>();
    case MidiBackend::jack: return std::make_unique<JackMidiSystem>();
    case MidiBackend::none: break;
  }
  return std::make_unique<EmptyMidiSystem>();
}

std::unique_ptr<MidiSystem> MidiSystemFactory::create(std::optional<std::string_view> requested,
                                                      MidiServices services) {
  MidiServiceCandidate alsa{MidiBackend::alsa, std::move(services.alsaOpens), std::move(services.createAlsa)};
  MidiServiceCandidate jack{MidiBackend::jack, std::move(services.jackAnswers), std::move(services.createJack)};
  std::vector<MidiServiceCandidate> candidates;
  // The same rule as choose(): a request names the one service to wait for.
  if (requested == "alsa") {
    candidates.push_back(std::move(alsa));
  } else if (requested == "jack") {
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
  if (requestedBackend() == "jack") JackMidiClient::openAhead(clientName, {{inputPortName, true}, {outputPortName, false}});
}

void MidiSystemFactory::whenOpenedAhead(std::function<void()> then) { JackMidiClient::whenOpenedAhead(std::move(then)); }

}  // namespace mix
