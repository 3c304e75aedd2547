#include "app_core/providers/midi/missing_interface_diagnosis.h"

#include <optional>
#include <string>
#include <vector>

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
  const std::string state = s.stateOf("alsa");
  if (state == "noDevice")
    return "The ALSA sequencer is not available: /dev/snd/seq is missing (load the snd-seq module).";
  if (state != "permissionDenied") return {};
  if (const std::string group = s.detailOf("alsa", "group"); !group.empty())
    return "No permission to open /dev/snd/seq: add your user to the group \"" + group + "\".";
  if (const std::string owner = s.detailOf("alsa", "owner"); !owner.empty())
    return "No permission to open /dev/snd/seq: its permissions allow only its owner (\"" + owner + "\").";
  return "No permission to open /dev/snd/seq.";
}

// What the line can say of one service. A service without a row here is
// still spoken of when it is in use and lists nothing.
struct ServiceWords {
  const char* name;
  // Why the service did not open, where the user can fix it; empty
  // otherwise. None where the service has nothing of that kind.
  std::string (*fault)(const MidiServiceStatus&);
  // The state in which the service cannot be used at all, and what the
  // line says of it: alone, and as one of several.
  const char* unusableState;
  const char* unusable;
  const char* unusableAmong;
  // The state in which the service in use has stopped, and what the line
  // says then; none where it cannot stop under the program.
  const char* stoppedState;
  const char* stopped;
};

// In the order the machine tries them: a USB interface shows up on the
// ALSA sequencer first, so making that open is the likelier cure.
const ServiceWords words[] = {
    {"alsa", alsaFault, "failed", "No MIDI service: the ALSA sequencer cannot be opened.", "no ALSA sequencer",
     nullptr, nullptr},
    {"jack", nullptr, "noServer", "No MIDI service: no JACK server is running.", "no JACK server", "noServer",
     "The JACK server has stopped."},
};

const ServiceWords* wordsOf(const std::string& service) {
  for (const ServiceWords& w : words)
    if (service == w.name) return &w;
  return nullptr;
}

// Why the service the program was told to use has not opened; empty where
// it says nothing the user can act on.
std::string toldFault(const MidiServiceStatus& s, const ServiceWords& w) {
  if (w.fault)
    if (auto fault = w.fault(s); !fault.empty()) return fault;
  if (s.stateOf(w.name) == w.unusableState) return w.unusable;
  return {};
}

// The machine chooses and has nothing: the first fault the user can fix,
// else every service that cannot be used ("No MIDI service: no ALSA
// sequencer and no JACK server.").
std::string noServiceFault(const MidiServiceStatus& s) {
  for (const ServiceWords& w : words)
    if (w.fault)
      if (auto fault = w.fault(s); !fault.empty()) return fault;
  std::vector<const ServiceWords*> unusable;
  for (const ServiceWords& w : words)
    if (s.stateOf(w.name) == w.unusableState) unusable.push_back(&w);
  if (unusable.empty()) return {};
  if (unusable.size() == 1) return unusable.front()->unusable;
  std::string line = "No MIDI service: ";
  for (std::size_t i = 0; i < unusable.size(); ++i) {
    if (i > 0) line += i + 1 == unusable.size() ? " and " : ", ";
    line += unusable[i]->unusableAmong;
  }
  return line + ".";
}

// With no endpoint listed at all: what the services say. The line speaks
// of the service in use, else of the one the program was told to use;
// of none when the plug-in did not say.
std::string serviceFault(const MidiServiceStatus& s, const std::string& model) {
  if (s.service.empty()) return {};
  if (!s.inUse().empty()) {
    const ServiceWords* w = wordsOf(s.service);
    if (w && w->stopped && s.stateOf(w->name) == w->stoppedState) return w->stopped;
    return "No MIDI ports found: is the " + model + " plugged in?";
  }
  if (const ServiceWords* w = wordsOf(s.requested)) return toldFault(s, *w);
  // Told to use a service this side has no words for: nothing to add.
  if (!s.requested.empty() && s.requested != "auto") return {};
  return noServiceFault(s);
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
