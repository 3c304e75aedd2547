#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "plugins/device_link/system/common/midi_system.h"
#include "plugins/device_link/system/hand_over_midi_system.h"

namespace mix {

// How to probe and build each system MIDI service; the machine's own, or
// stand-ins in tests.
struct MidiServices {
  // In the order the machine tries them, as the table lists them.
  std::vector<MidiServiceCandidate> candidates;

  static MidiServices ofThisMachine();
};

// Picks and builds the MIDI layer of this machine. The environment variable
// MIXCONTROL_MIDI_BACKEND (a row's name: "alsa", "jack") decides when it is
// set; otherwise the first service, in the table's order, that answers.
// The program's layer, create(), keeps looking every two seconds while the
// service it may use is missing and hands over to it when it appears.
class MidiSystemFactory {
public:
  static constexpr const char* environmentVariable = "MIXCONTROL_MIDI_BACKEND";
  // The name the program's client asks for (a JACK server numbers a
  // second instance's).
  static constexpr const char* clientName = "AppMidiClient";
  // The plug-in's two ports.
  static constexpr const char* inputPortName = "AppMidiInputPort";
  static constexpr const char* outputPortName = "AppMidiOutputPort";

  // The rule itself; the probes run only when the rule needs them.
  // `answers`: whether each service answers, in the table's order.
  static MidiBackend choose(std::optional<std::string_view> requested,
                            const std::vector<std::function<bool()>>& answers);
  // The rule with this machine's environment and probes.
  static MidiBackend chooseForThisMachine();
  // The one service the environment allows, or none when the machine
  // chooses.
  static MidiBackend requested();

  // The layer of one service as it is now, without waiting for it.
  static std::unique_ptr<MidiSystem> create(MidiBackend backend);
  // The layer that follows the rule now and later: the requested service
  // only, or every one in the table's order.
  static std::unique_ptr<MidiSystem> create(std::optional<std::string_view> requested, MidiServices services);
  // The same with this machine's environment and services.
  static std::unique_ptr<MidiSystem> create();
  // Begins, beside the rest of the start-up, the slow part of what the
  // layer of create() will do first, where the environment leaves no
  // choice: the requested row's openAhead (with JACK, the opening of the
  // program's client with its two ports, which that layer then takes).
  // Otherwise nothing: the service it uses is not known before it looks.
  static void openAhead();
  // Calls `then` once create()'s layer can open without waiting for
  // openAhead()'s work: at once, or on that work's thread when it is over.
  static void whenOpenedAhead(std::function<void()> then);
};

}  // namespace mix
