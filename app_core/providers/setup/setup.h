#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app_core/models/global_setting_dump.h"
#include "app_core/models/parameter.h"
#include "app_core/providers/app_target.h"

namespace mix {

// One named entry of a setup: a device-wide setting with one value, or a
// per-channel setting with one value per channel of the model.
struct SetupGroup {
  std::variant<CommonSetting, ChannelSetting> setting;

  bool perChannel() const { return std::holds_alternative<ChannelSetting>(setting); }
  Parameter parameter() const;
  // The parameter's own name, e.g. "streamingLevel": the file's key.
  std::string_view name() const { return mix::name(parameter()); }
};

// One value of a setup.
struct SetupSlot {
  SetupGroup group;
  std::optional<int> channel;
  // getGlobalSettingKey of the parameter and channel.
  std::string key;
};

// The model's groups in the order its setting dump lists them; files are
// written and setups applied in this order.
std::vector<SetupGroup> setupGroups(Target model);
// Every value of the model, group by group, channel by channel: the dump's
// key order.
std::vector<SetupSlot> setupSlots(Target model);

// The model a file names ("KR-7", "KR-9"), or none.
std::optional<Target> targetOfModelName(std::string_view model);

// Every setting of one model, as the user saved it. `settings` holds each of
// the model's slots exactly once, in slot order, every value 0..127.
struct MixerSetup {
  Target model = Target::p614;
  // What the interface reported when the setup was taken; for the reader
  // of the file only, never compared or sent.
  std::string firmware;
  GlobalSettingDump settings;

  // Same model and values; the firmware is not part of what a setup sets.
  bool sameSettingsAs(const MixerSetup& other) const { return model == other.model && settings == other.settings; }
  bool operator==(const MixerSetup&) const = default;
};

// The model's slots with the values `values` holds for them; a key it lacks
// reads 0, as the parameter store reads it.
MixerSetup setupFromValues(Target model, std::string firmware, const GlobalSettingDump& values);

}  // namespace mix
