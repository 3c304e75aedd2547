/*
 * Answers which settings a model has and whether a name and channel address one of them. The list
 * built from the model's description is what a name is searched in, and the check with a channel
 * starts from the search by name, so a wrong name is refused before a wrong channel.
 */
#include "app_core/providers/model_setting.h"

#include <string>

namespace mix {

Parameter ModelSetting::parameter() const {
  if (const auto* common = std::get_if<CommonSetting>(&setting)) return mix::parameter(*common);
  return mix::parameter(std::get<ChannelSetting>(setting));
}

bool ModelSetting::of(Target model, CommonSetting setting) { return description(model).has(setting); }

std::vector<ModelSetting> ModelSetting::all(Target model) {
  std::vector<ModelSetting> settings;
  for (CommonSetting s : allCommonSettings())
    if (of(model, s)) settings.push_back({s});
  for (ChannelSetting s : allChannelSettings())
    if (description(model).has(s)) settings.push_back({s});
  return settings;
}

Result<ModelSetting> ModelSetting::find(Target model, std::string_view name) {
  for (const ModelSetting& s : all(model))
    if (s.name() == name) return s;
  // Reached only when the model lacks the name, so a match here belongs to another model and gets
  // its own refusal code.
  for (Target other : allTargets()) {
    for (const ModelSetting& s : all(other)) {
      if (s.name() == name) {
        return Error(otherModelsSetting, std::string(name) + " is not a setting of the " + modelName(model));
      }
    }
  }
  std::string known;
  for (const ModelSetting& s : all(model)) known.append(known.empty() ? "" : ", ").append(s.name());
  return Error(unknownSetting, "no setting named \"" + std::string(name) + "\"; the settings are " + known);
}

Result<ModelSetting> ModelSetting::find(Target model, std::string_view name, int channel) {
  auto found = find(model, name);
  if (!found) return found;
  const ModelSetting& s = found.value();
  if (!s.perChannel()) {
    if (channel == noChannel) return found;
    return Error(channelOutOfRange, std::string(name) + " takes no channel");
  }
  // With four channels, 0 to 3 pass and 4 is refused; so is noChannel, being -1.
  const int channels = channelCount(model);
  if (channel >= 0 && channel < channels) return found;
  return Error(channelOutOfRange, std::string(name) + " needs a channel from 0 to " + std::to_string(channels - 1) +
                                      " on the " + modelName(model) + ", not " + std::to_string(channel));
}

}  // namespace mix
