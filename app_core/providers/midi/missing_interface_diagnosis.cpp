#include "app_core/providers/midi/missing_interface_diagnosis.h"

namespace mix {

namespace {

// The model the same code serves on the other setting.
Target otherTarget(Target t) { return t == Target::p614 ? Target::p615 : Target::p614; }

bool anyNameHolds(const std::vector<MidiDevice>& devices, const std::string& text) {
  for (const auto& d : devices) {
    if (d.name.find(text) != std::string::npos) return true;
  }
  return false;
}

// Why the ALSA sequencer did not open, where that is something the user can
// fix; empty otherwise.
std::string alsaFault(const MidiServiceStatus& s) {
  switch (s.alsa) {
    case AlsaSequencerState::noDevice:
      return "The ALSA sequencer is not available: /dev/snd/seq is missing (load the snd-seq module).";
    case AlsaSequencerState::permissionDenied:
      return s.alsaGroup.empty() ? "No permission to open /dev/snd/seq."
                                 : "No permission to open /dev/snd/seq: add your user to the group \"" + s.alsaGroup +
                                       "\".";
    default: return {};
  }
}

// With no endpoint listed at all: what the services say.
std::string serviceFault(const MidiServiceStatus& s, const std::string& model) {
  const std::string noPorts = "No MIDI ports found: is the " + model + " plugged in?";
  const bool noJack = s.jack == JackServerState::noServer;
  switch (s.service) {
    case MidiServiceKind::alsa: return noPorts;
    case MidiServiceKind::jack: return noJack ? "The JACK server has stopped." : noPorts;
    case MidiServiceKind::none:
      if (s.alsa == AlsaSequencerState::failed && noJack) return "No MIDI service: no ALSA sequencer and no JACK server.";
      if (s.alsa == AlsaSequencerState::failed) return "No MIDI service: the ALSA sequencer cannot be opened.";
      if (noJack) return "No MIDI service: no JACK server is running.";
      return {};
    case MidiServiceKind::unknown: return {};
  }
  return {};
}

}  // namespace

std::string diagnoseMissingInterface(Target target, const std::vector<MidiDevice>& inputs,
                                     const std::vector<MidiDevice>& outputs, const MidiServiceStatus& status) {
  const std::string model = modelName(target);
  const std::string other = modelName(otherTarget(target));
  // The most specific finding first: the wrong model is plugged in.
  if (anyNameHolds(inputs, other) || anyNameHolds(outputs, other)) {
    return "A " + other + " is connected; this program is set up for the " + model + " (start it with the " + other +
           " setting).";
  }
  // A USB interface shows up on the ALSA sequencer first; when that did not
  // open, making it open is the likelier cure than anything another service
  // lists.
  if (status.service != MidiServiceKind::alsa && status.service != MidiServiceKind::unknown) {
    if (auto fault = alsaFault(status); !fault.empty()) return fault;
  }
  if (!inputs.empty() || !outputs.empty()) {
    // Ports of the model that are not the mix-control pair: a partial
    // listing this program cannot explain, so it says nothing rather than
    // that the model is absent.
    if (anyNameHolds(inputs, model) || anyNameHolds(outputs, model)) return {};
    return "MIDI ports found, but none is a " + model + ".";
  }
  return serviceFault(status, model);
}

}  // namespace mix
