#pragma once

#include <string_view>
#include <variant>
#include <vector>

#include "app_core/models/parameter.h"
#include "app_core/providers/app_target.h"
#include "app_core/providers/setup/result.h"

namespace mix {

// A setting of a model's mixer as the callers outside the screen name it:
// the bus, the command line and the setup files' keys, all by the
// parameter's own name ("loopbackSw"). The one answer to whether a model
// has a setting, and whether it is addressed with the channel it needs, so
// that none of them sends the interface a setting it does not have.
struct ModelSetting {
  // The codes of a refusal; the message says it for the user.
  // No model has a setting of that name.
  static constexpr const char* unknownSetting = "unknown-setting";
  // Another model has it, this one not ("headphoneBSelect" on the KR-7).
  static constexpr const char* otherModelsSetting = "other-models-setting";
  // A channel given to a setting of the whole mixer, or a per-channel one
  // given none or one the model does not have.
  static constexpr const char* channelOutOfRange = "channel-out-of-range";

  // What a caller gives as the channel of a setting of the whole mixer.
  static constexpr int noChannel = -1;

  std::variant<CommonSetting, ChannelSetting> setting;

  bool perChannel() const { return std::holds_alternative<ChannelSetting>(setting); }
  Parameter parameter() const;
  std::string_view name() const { return mix::name(parameter()); }
  bool operator==(const ModelSetting&) const = default;

  // Whether `model` has the setting: its description says.
  static bool of(Target model, CommonSetting setting);
  // The model's settings: those of the whole mixer, then the per-channel
  // ones, each in its enumeration's order.
  static std::vector<ModelSetting> all(Target model);

  // The setting of `model` named `name`, whatever channel it is given (a
  // setup file's key, whose value is one number or a list of them).
  static Result<ModelSetting> find(Target model, std::string_view name);
  // The same, addressed at `channel`: one of the model's channels for a
  // per-channel setting, noChannel for one of the whole mixer.
  static Result<ModelSetting> find(Target model, std::string_view name, int channel);
};

}  // namespace mix
