#pragma once

#include <string>

namespace mix {

// The system MIDI service the plug-in runs on right now.
enum class MidiServiceKind { unknown, alsa, jack, none };

// As the plug-in and the option spell it: "alsa", "jack", "none", and
// "unknown" where the plug-in said nothing usable.
std::string name(MidiServiceKind kind);

// Whether the ALSA sequencer opened, and if not, why.
enum class AlsaSequencerState { unknown, ready, noDevice, permissionDenied, failed };

// Whether a JACK server answered; unknown also when none was tried.
enum class JackServerState { unknown, ready, noServer };

// Which services the program may use: the one it was told to (the option
// or the environment), or whichever the machine offers.
enum class MidiServiceChoice { unknown, automatic, alsa, jack };

// What the plug-in can say about the MIDI services, for telling the user why
// no interface is found. Every field is unknown where the plug-in said
// nothing usable, so an older plug-in reads as "nothing known".
struct MidiServiceStatus {
  MidiServiceKind service = MidiServiceKind::unknown;
  AlsaSequencerState alsa = AlsaSequencerState::unknown;
  // The group that owns the sequencer device; set only with permissionDenied.
  std::string alsaGroup;
  JackServerState jack = JackServerState::unknown;
  MidiServiceChoice requested = MidiServiceChoice::unknown;
  // The sequencer device's owner; set only with permissionDenied, when only
  // the owner may open it.
  std::string alsaOwner;

  bool operator==(const MidiServiceStatus&) const = default;
};

}  // namespace mix
