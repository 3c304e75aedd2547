#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "plugins/device_link/system/midi_system.h"

namespace mix {

enum class MidiBackend { alsa, jack, none };

// Picks and builds the MIDI layer of this machine. The environment variable
// MIXCONTROL_MIDI_BACKEND ("alsa" or "jack") decides when it is set;
// otherwise ALSA when the sequencer opens, else JACK when a server answers,
// else a layer whose lists are empty.
class MidiSystemFactory {
public:
  static constexpr const char* environmentVariable = "MIXCONTROL_MIDI_BACKEND";

  // The rule itself; the probes run only when the rule needs them.
  static MidiBackend choose(std::optional<std::string_view> requested, const std::function<bool()>& alsaOpens,
                            const std::function<bool()>& jackAnswers);
  // The rule with this machine's environment and probes.
  static MidiBackend chooseForThisMachine();

  static std::unique_ptr<MidiSystem> create(MidiBackend backend);
  static std::unique_ptr<MidiSystem> create() { return create(chooseForThisMachine()); }
};

}  // namespace mix
