#pragma once

#include <optional>
#include <string>

#include "app_core/providers/model_setting.h"
#include "app_core/providers/setup/result.h"
#include "launcher/osc/osc_message.h"

namespace mix {

// What one OSC message asks of the program, read from its address and
// arguments with every check that needs no state: the names are the bus's
// and the command line's (ModelSetting), the channels count from 0, and
// the values are those Set takes. Pure; a message refused here reaches
// nothing.
struct OscRequest {
  enum class Kind { set, get, status, preset, subscribe, subscribeMeters, undo, redo };

  // Every address starts with it.
  static constexpr const char* root = "/mixcontrol";
  // The refusal's code; the message says what was wrong, for the sender.
  static constexpr const char* refused = "osc-refused";
  // The values a setting takes, as on the bus; a normalized value 0..1 is
  // scaled to them.
  static constexpr int lowest = 0;
  static constexpr int highest = 127;

  Kind kind = Kind::status;
  // For set and get.
  std::optional<ModelSetting> setting{};
  int channel = ModelSetting::noChannel;
  int value = 0;
  // For preset.
  std::string preset{};
  // For the subscriptions: where feedback goes, when not to the sender's
  // own port.
  std::optional<int> port{};

  bool operator==(const OscRequest&) const = default;

  static Result<OscRequest> read(Target model, const OscMessage& message);
};

// The address of a setting's value, as feedback and the answers of get
// name it: "/mixcontrol/streamingLevel/1", "/mixcontrol/loopbackSw".
std::string oscAddress(const ModelSetting& setting, int channel);
// The value 0..127 as a fader's 0..1.
float oscNormalized(int value);

}  // namespace mix
