#pragma once

#include <optional>
#include <span>
#include <variant>

#include "app_core/models/midi/sys_ex.h"
#include "app_core/models/parameter.h"
#include "app_core/models/wave_list.h"

namespace mix {

// Payload records of a parameter change. Each `build()` gives the payload
// bytes that follow the parameter code; equality compares the fields in
// declaration order.

struct CommonSettingData {
  int value = 0;

  MidiBytes build() const { return {value}; }
  bool operator==(const CommonSettingData&) const = default;
};

// Value comes first here but the channel goes first on the wire.
struct ChannelSettingData {
  int value = 0;
  int channel = 0;

  MidiBytes build() const { return {channel, value}; }
  bool operator==(const ChannelSettingData&) const = default;
};

struct CommonCommandData {
  MidiBytes build() const { return {}; }
  bool operator==(const CommonCommandData&) const = default;
};

struct ChannelCommandData {
  int channel = 0;

  MidiBytes build() const { return {channel}; }
  bool operator==(const ChannelCommandData&) const = default;
};

// Received only, so it builds no bytes. `waves` holds one sample per channel
// of the message (two or four), channel 0 first.
struct WavePeakData {
  WaveList waves;
  int levelLeft = 0;
  int levelRight = 0;

  MidiBytes build() const { return {}; }
  bool operator==(const WavePeakData&) const = default;
};

using ParameterChangeData = std::variant<CommonSettingData, ChannelSettingData, CommonCommandData,
                                         ChannelCommandData, WavePeakData>;

MidiBytes build(const ParameterChangeData& data);

struct ParameterChange {
  Parameter parameter{};
  ParameterChangeData data;

  bool operator==(const ParameterChange&) const = default;
};

// The parameter a parameter change message is about, from its code and
// payload length; std::nullopt when the message is none or no parameter fits.
std::optional<Parameter> isParameterChangeMsg(std::span<const int> msg);
// std::nullopt also for recognised messages that carry nothing to act on,
// such as a keep-alive echoed by the interface.
std::optional<ParameterChange> parseParameterChange(std::span<const int> msg);
// The payload is not checked against the parameter's data type: callers pair
// each parameter with the record of its kind.
MidiBytes buildParameterChange(const ParameterChange& change);

}  // namespace mix
