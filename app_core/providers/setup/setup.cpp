/*
 * Expands a model's described settings into a flat list of keyed slots and builds setups on it.
 * The order of the description carries through groups and slots to the finished setup's entries.
 */
#include "app_core/providers/setup/setup.h"


namespace mix {

Parameter SetupGroup::parameter() const {
  // Qualified because the member function hides the free one of the same name.
  if (const auto* common = std::get_if<CommonSetting>(&setting)) return mix::parameter(*common);
  return mix::parameter(std::get<ChannelSetting>(setting));
}

std::vector<SetupGroup> setupGroups(Target model) {
  std::vector<SetupGroup> groups;
  for (const MixerSetting& s : description(model).settings) groups.push_back({s});
  return groups;
}

std::vector<SetupSlot> setupSlots(Target model) {
  std::vector<SetupSlot> layout;
  for (const SetupGroup& group : setupGroups(model)) {
    if (!group.perChannel()) {
      layout.push_back({group, std::nullopt, getGlobalSettingKey(group.parameter())});
      continue;
    }
    // Channels count from 0, so a model with four gives slots 0 to 3.
    for (int ch = 0; ch < channelCount(model); ++ch) {
      layout.push_back({group, ch, getGlobalSettingKey(group.parameter(), ch)});
    }
  }
  return layout;
}

std::optional<Target> targetOfModelName(std::string_view model) {
  for (Target t : allTargets()) {
    if (modelName(t) == model) return t;
  }
  return std::nullopt;
}

MixerSetup setupFromValues(Target model, std::string firmware, const GlobalSettingDump& values) {
  std::vector<GlobalSettingDump::Entry> entries;
  // Walking the slots, not the given values, drops keys the model lacks.
  for (const SetupSlot& slot : setupSlots(model)) entries.emplace_back(slot.key, values.find(slot.key).value_or(0));
  return MixerSetup{model, std::move(firmware), GlobalSettingDump(std::move(entries))};
}

}  // namespace mix
