#pragma once

#include <string>
#include <vector>

#include "app_core/providers/app_target.h"
#include "device_link/midi_device.h"
#include "device_link/midi_service_status.h"

namespace mix {

// Why a search found no pair for `target`, as one short line for the user,
// from the endpoint lists that search fetched and what the plug-in says of
// the MIDI services. Empty when the program cannot tell.
std::string diagnoseMissingInterface(Target target, const std::vector<MidiDevice>& inputs,
                                     const std::vector<MidiDevice>& outputs, const MidiServiceStatus& status);

}  // namespace mix
