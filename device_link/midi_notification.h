/*
 * Turns the integer codes of MIDI setup changes into an enum, and the enum into text.
 */
#pragma once

#include <string>

namespace mix {

// A change of the system MIDI setup.
enum class MidiNotification { unknown, msgObjectAdded, msgObjectRemoved };

constexpr MidiNotification midiNotificationFrom(long long wire) {
  if (wire == 1) return MidiNotification::msgObjectAdded;
  if (wire == 2) return MidiNotification::msgObjectRemoved;
  // Zero, negative and unlisted codes all end here, so an unfamiliar code is still a valid value.
  return MidiNotification::unknown;
}

inline std::string name(MidiNotification n) {
  switch (n) {
    case MidiNotification::msgObjectAdded: return "msgObjectAdded";
    case MidiNotification::msgObjectRemoved: return "msgObjectRemoved";
    default: return "unknown";
  }
}

inline std::string toString(MidiNotification n) { return "MidiNotification." + name(n); }

}  // namespace mix
