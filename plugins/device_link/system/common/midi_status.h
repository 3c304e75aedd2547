#pragma once

#include <cstdint>

namespace mix {

// Result of a call into the system MIDI layer. noErr is success; the other
// values say what went wrong, for tests and for whoever debugs a refusal.
// Callers above the layer only ever ask "noErr or not".
using MidiStatus = std::int32_t;

inline constexpr MidiStatus noErr = 0;
inline constexpr MidiStatus kMidiInvalidClient = -10830;
inline constexpr MidiStatus kMidiInvalidPort = -10831;
inline constexpr MidiStatus kMidiWrongEndpointType = -10832;
inline constexpr MidiStatus kMidiNoConnection = -10833;
inline constexpr MidiStatus kMidiUnknownEndpoint = -10834;
inline constexpr MidiStatus kMidiUnknownProperty = -10835;
inline constexpr MidiStatus kMidiMessageSendErr = -10838;
inline constexpr MidiStatus kMidiServerStartErr = -10839;
inline constexpr MidiStatus kMidiObjectNotFound = -10842;
inline constexpr MidiStatus kMidiNotPermitted = -10844;

}  // namespace mix
