#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app_core/providers/app_target.h"
#include "device_link/midi_device.h"

namespace mix {

// The rule by which the link picks the interface's ports, and the line each
// listed endpoint gets: shared by the link and by `--list-devices`, so that
// what the command line says is what the search does.

// The first endpoint, in list order, whose name holds the model name and at
// least one of the keywords.
std::optional<MidiDevice> findTargetDevice(const std::vector<MidiDevice>& devices, const std::string& modelName,
                                           const std::vector<std::string>& keywords);

// The endpoint the search picks for the model, and its place in the list.
struct PickedEndpoint {
  std::size_t index = 0;
  MidiDevice device;
};
std::optional<PickedEndpoint> pickInput(Target target, const std::vector<MidiDevice>& inputs);
std::optional<PickedEndpoint> pickOutput(Target target, const std::vector<MidiDevice>& outputs);

// "IN [0] KR-7 MIDI 1　(handle: 24:0)"; `prefix` is "IN " or "OUT".
std::string endpointLine(const char* prefix, std::size_t index, const MidiDevice& device);

}  // namespace mix
