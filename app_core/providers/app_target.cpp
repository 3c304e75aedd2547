#include "app_core/providers/app_target.h"

#include <memory>

namespace mix {

namespace {

// On Linux the kernel's USB MIDI driver names the ports after the card and
// the port number, so the mix-control port is the one ending in "MIDI 2".
#if defined(__linux__)
const std::vector<std::string> inputKeywords = {"Reserved Port", "Mix Control", "MIDIIN2", "MIDI 2"};
const std::vector<std::string> outputKeywords = {"Reserved Port", "Mix Control", "MIDIOUT2", "MIDI 2"};
#else
const std::vector<std::string> inputKeywords = {"Reserved Port", "Mix Control", "MIDIIN2"};
const std::vector<std::string> outputKeywords = {"Reserved Port", "Mix Control", "MIDIOUT2"};
#endif

}  // namespace

const std::vector<Target>& allTargets() {
  static const std::vector<Target> all = {Target::p614, Target::p615};
  return all;
}

int index(Target t) { return t == Target::p614 ? 0 : 1; }

std::string name(Target t) { return t == Target::p614 ? "p614" : "p615"; }

std::string toString(Target t) { return "Target." + name(t); }

int channelCount(Target t) { return t == Target::p614 ? 2 : 4; }

std::string displayName(Target t) {
  return t == Target::p614 ? "OSTREL KR-7 Mix Control" : "OSTREL KR-9 Mix Control";
}

std::string modelName(Target t) { return t == Target::p614 ? "KR-7" : "KR-9"; }

const std::vector<std::string>& inputPortKeywords(Target) { return inputKeywords; }
const std::vector<std::string>& outputPortKeywords(Target) { return outputKeywords; }

const Provider<Target> appTargetProvider{[](Container&) { return std::make_unique<Target>(Target::p614); }};

}  // namespace mix
