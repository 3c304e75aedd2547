#include "device_link/midi_service_status.h"

namespace mix {

std::string name(MidiServiceKind kind) {
  switch (kind) {
    case MidiServiceKind::alsa: return "alsa";
    case MidiServiceKind::jack: return "jack";
    case MidiServiceKind::none: return "none";
    case MidiServiceKind::unknown: break;
  }
  return "unknown";
}

}  // namespace mix
