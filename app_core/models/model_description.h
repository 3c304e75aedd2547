#pragma once

#include <span>
#include <string_view>
#include <variant>

#include "app_core/models/parameter.h"

namespace mix {

// A setting of a model's mixer: one value for the whole mixer, or one for
// each channel.
using MixerSetting = std::variant<CommonSetting, ChannelSetting>;

// Everything the program tells one model of the interface from another by,
// in one row, so that every layer above (the services, the setup files,
// the bus, the command line, the screen) asks the same row and none keeps
// its own check. A setting only one model has is one entry in that
// model's `settings`. The simulator describes the device on its own: it is
// the tests' oracle and must not agree with the program by construction.
struct ModelDescription {
  // The model's member of Target ("p614"), as "Target.p614" spells it.
  std::string_view id;
  // Its value of --model ("kr7").
  std::string_view option;
  // The name the device's MIDI ports carry, the setup files' "model" and
  // the user's texts use ("KR-7").
  std::string_view name;
  // The application's name for the model; also the window title.
  std::string_view displayName;
  // The low byte of the member code its identity reply carries.
  int memberCode;
  // Channel strips; matches the channel entries of the model's peak data.
  int channels;
  // The model's settings, in the order its setting dump lists them: setup
  // files are written and applied in this order too.
  std::span<const MixerSetting> settings;
  // The mixer's height in design units; every model has the same width.
  double designHeight;
  // The picture of the product's name in the header.
  std::string_view productNameImage;
  // One of these must occur in the name of the device's input / output port.
  std::span<const std::string_view> inputPortKeywords;
  std::span<const std::string_view> outputPortKeywords;

  bool has(CommonSetting setting) const;
  bool has(ChannelSetting setting) const;
  // The values of the model's setting dump: one for each setting of the
  // whole mixer, one per channel for each of the others.
  int dumpValueCount() const;
};

// Every model, in the order of Target's members.
std::span<const ModelDescription> modelDescriptions();

}  // namespace mix
