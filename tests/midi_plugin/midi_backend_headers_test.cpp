// Code that includes a backend's header must not see ALSA's or JACK's own
// headers, with their macros and C names; the wrappers keep them to
// themselves. This file stops building when one leaks in again.
#include "plugins/device_link/system/alsa/alsa_midi_system.h"
#include "plugins/device_link/system/alsa/alsa_sequencer.h"
#include "plugins/device_link/system/jack/jack_midi_system.h"

#if defined(__ASOUNDLIB_H) || defined(SND_SEQ_CLIENT_SYSTEM)
#error "an ALSA header reaches the includers of the MIDI backends"
#endif
#if defined(__jack_h__) || defined(__jack_types_h__)
#error "a JACK header reaches the includers of the MIDI backends"
#endif
