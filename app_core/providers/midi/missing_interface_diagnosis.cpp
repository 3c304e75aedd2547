#include "app_core/providers/midi/missing_interface_diagnosis.h"

#include <optional>

namespace mix {

namespace {

bool anyNameHolds(const std::vector<MidiDevice>& devices, const std::string& text) {
  for (const auto& d : devices) {
    if (d.name.find(text) != std::string::npos) return true;
  }
  return false;
}

// The first model other than `served` whose name a port carries.
std::optional<Target> otherModelListed(Target served, const std::vector<MidiDevice>& inputs,
                                       const std::vector<MidiDevice>& outputs) {
  for (Target t : allTargets()) {
    if (t == served) continue;
    if (anyNameHolds(inputs, modelName(t)) || anyNameHolds(outputs, modelName(t))) return t;
  }
  return std::nullopt;
}

// The option that starts the program for the model.
std::string modelOption(Target t) { return "--model " + std::string(description(t).option); }

// Why the ALSA sequencer did not open, where that is something the user can
// fix; empty otherwise.
std::string alsaFault(const MidiServiceStatus& s) {
  switch (s.alsa) {
    case AlsaSequencerState::noDevice:
      return "The ALSA sequencer is not available: /dev/snd/seq is missing (load the snd-seq module).";
    case AlsaSequencerState::permissionDenied:
      if (!s.alsaGroup.empty())
        return "No permission to open /dev/snd/seq: add your user to the group \"" + s.alsaGroup + "\".";
      if (!s.alsaOwner.empty())
        return "No permission to open /dev/snd/seq: its permissions allow only its owner (\"" + s.alsaOwner + "\").";
      return "No permission to open /dev/snd/seq.";
    default: return {};
  }
}

// The service the line speaks of: the one in use, else the one the program
// was told to use; none when the machine chooses and has nothing yet, or
// when the plug-in did not say.
MidiServiceKind road(const MidiServiceStatus& s) {
  if (s.service == MidiServiceKind::alsa || s.service == MidiServiceKind::jack) return s.service;
  if (s.service == MidiServiceKind::unknown) return MidiServiceKind::unknown;
  switch (s.requested) {
    case MidiServiceChoice::alsa: return MidiServiceKind::alsa;
    case MidiServiceChoice::jack: return MidiServiceKind::jack;
    default: return MidiServiceKind::none;
  }
}

// With no endpoint listed at all: what the services say.
std::string serviceFault(const MidiServiceStatus& s, const std::string& model) {
  const std::string noPorts = "No MIDI ports found: is the " + model + " plugged in?";
  const bool noJack = s.jack == JackServerState::noServer;
  const bool inUse = s.service != MidiServiceKind::none;
  switch (road(s)) {
    case MidiServiceKind::alsa:
      if (inUse) return noPorts;
      // Told to use the sequencer, which has not opened.
      if (auto fault = alsaFault(s); !fault.empty()) return fault;
      if (s.alsa == AlsaSequencerState::failed) return "No MIDI service: the ALSA sequencer cannot be opened.";
      return {};
    case MidiServiceKind::jack:
      if (inUse) return noJack ? "The JACK server has stopped." : noPorts;
      // Told to use JACK, which has not answered yet.
      return noJack ? "No MIDI service: no JACK server is running." : std::string();
    case MidiServiceKind::none:
      // The machine chooses and has nothing: a USB interface shows up on
      // the ALSA sequencer first, so making that open is the likelier cure.
      if (auto fault = alsaFault(s); !fault.empty()) return fault;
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
  // The most specific finding first: the wrong model is plugged in.
  if (const auto other = otherModelListed(target, inputs, outputs)) {
    return "A " + modelName(*other) + " is connected; this program is set up for the " + model +
           " (start it with " + modelOption(*other) + ").";
  }
  if (!inputs.empty() || !outputs.empty()) {
    // Ports of the model that are not the mix-control pair: a partial
    // listing this program cannot explain, so it says nothing rather than
    // that the model is absent.
    if (anyNameHolds(inputs, model) || anyNameHolds(outputs, model)) return {};
    // The service in use lists them; another that did not open is not the
    // line's business.
    return "MIDI ports found, but none is a " + model + ".";
  }
  return serviceFault(status, model);
}

}  // namespace mix
