/*
 * Picks a MIDI port by case-sensitive substring tests on its name, with the model name and
 * keywords taken from the target, and reports the match with its list position.
 */
#include "app_core/providers/midi/endpoint_search.h"

namespace mix {

namespace {

std::optional<PickedEndpoint> pick(const std::vector<MidiDevice>& devices, const std::string& modelName,
                                   const std::vector<std::string>& keywords) {
  auto found = findTargetDevice(devices, modelName, keywords);
  if (!found) return std::nullopt;
  // The match comes back without its position, so its handle id is looked up again; if entries
  // shared a handle, the index would be the earliest one's.
  for (std::size_t i = 0; i < devices.size(); ++i) {
    if (devices[i].handleId == found->handleId) return PickedEndpoint{i, *found};
  }
  return std::nullopt;
}

}  // namespace

std::optional<MidiDevice> findTargetDevice(const std::vector<MidiDevice>& devices, const std::string& modelName,
                                           const std::vector<std::string>& keywords) {
  for (const auto& d : devices) {
    if (d.name.find(modelName) == std::string::npos) continue;
    // Device order decides, not keyword order: a device matching the last keyword beats a later
    // one matching the first. With "KR-7" and "MIDI 2", "KR-7 MIDI 1" is passed over and "KR-7
    // MIDI 2" returned.
    for (const auto& k : keywords) {
      if (d.name.find(k) != std::string::npos) return d;
    }
  }
  return std::nullopt;
}

std::optional<PickedEndpoint> pickInput(Target target, const std::vector<MidiDevice>& inputs) {
  return pick(inputs, modelName(target), inputPortKeywords(target));
}

std::optional<PickedEndpoint> pickOutput(Target target, const std::vector<MidiDevice>& outputs) {
  return pick(outputs, modelName(target), outputPortKeywords(target));
}

std::string endpointLine(const char* prefix, std::size_t index, const MidiDevice& device) {
  return std::string(prefix) + "[" + std::to_string(index) + "] " + device.name + "\u3000(handle: " +
         device.handleId + ")";
}

}  // namespace mix
