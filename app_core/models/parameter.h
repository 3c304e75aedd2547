#pragma once

#include <array>
#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace mix {

// The device-specific function codes the program sends (byte 4 of a
// device-specific message). The dump itself arrives with 0x2A, which the
// program never sends and so is not listed here.
enum class FunctionCode { parameterChange, globalSettingDumpRequest };

// The payload kinds of a parameter change; `length` is the payload size.
enum class DataType {
  commonSetting,
  channelSetting,
  commonCommand,
  channelCommand,
  wavePeakForP614,
  wavePeakForP615,
};

// Every parameter of a parameter change message. Code 10 is shared by the two
// peak parameters, so a parameter is identified by (code, payload length).
enum class Parameter {
  musicStreamingSw,
  directMonitorLevel,
  directMonitorPan,
  streamingLevel,
  streamingPan,
  loopbackSw,
  headphoneBSelect,
  magnifyInSw,
  magnifyOutSw,
  magnification,
  wavePeakDataForP614,
  wavePeakDataForP615,
  keepAlive,
};

// Device-wide settings as the screen names them.
enum class CommonSetting { musicStreamingSw, loopbackSw, headphoneBSelect };

// Per-channel settings as the screen names them.
enum class ChannelSetting {
  directMonitorLevel,
  directMonitorPan,
  streamingLevel,
  streamingPan,
  magnification,
};

namespace parameter_tables {

struct FunctionCodeRow {
  std::string_view name;
  int code;
};
inline constexpr std::array<FunctionCodeRow, 2> functionCodes{{
    {"parameterChange", 0x31},
    {"globalSettingDumpRequest", 0x2B},
}};

struct DataTypeRow {
  std::string_view name;
  int length;
};
inline constexpr std::array<DataTypeRow, 6> dataTypes{{
    {"commonSetting", 1},
    {"channelSetting", 2},
    {"commonCommand", 0},
    {"channelCommand", 1},
    {"wavePeakForP614", 10},
    {"wavePeakForP615", 18},
}};

struct ParameterRow {
  std::string_view name;
  int code;
  DataType dataType;
};
inline constexpr std::array<ParameterRow, 13> parameters{{
    {"musicStreamingSw", 0, DataType::commonSetting},
    {"directMonitorLevel", 1, DataType::channelSetting},
    {"directMonitorPan", 2, DataType::channelSetting},
    {"streamingLevel", 3, DataType::channelSetting},
    {"streamingPan", 4, DataType::channelSetting},
    {"loopbackSw", 5, DataType::commonSetting},
    {"headphoneBSelect", 6, DataType::commonSetting},
    {"magnifyInSw", 7, DataType::channelCommand},
    {"magnifyOutSw", 8, DataType::channelCommand},
    {"magnification", 9, DataType::channelSetting},
    {"wavePeakDataForP614", 10, DataType::wavePeakForP614},
    {"wavePeakDataForP615", 10, DataType::wavePeakForP615},
    {"keepAlive", 11, DataType::commonCommand},
}};

struct SettingRow {
  std::string_view name;
  Parameter parameter;
};
inline constexpr std::array<SettingRow, 3> commonSettings{{
    {"musicStreamingSw", Parameter::musicStreamingSw},
    {"loopbackSw", Parameter::loopbackSw},
    {"headphoneBSelect", Parameter::headphoneBSelect},
}};
inline constexpr std::array<SettingRow, 5> channelSettings{{
    {"directMonitorLevel", Parameter::directMonitorLevel},
    {"directMonitorPan", Parameter::directMonitorPan},
    {"streamingLevel", Parameter::streamingLevel},
    {"streamingPan", Parameter::streamingPan},
    {"magnification", Parameter::magnification},
}};

// (code, payload length) -> parameter index, or -1. Built from the table
// above in reverse so that the first member in index order wins a shared pair;
// received messages are looked up at the rate the peak data arrives.
constexpr int maxCode() {
  int m = 0;
  for (const auto& row : parameters) m = row.code > m ? row.code : m;
  return m;
}
constexpr int maxLength() {
  int m = 0;
  for (const auto& row : dataTypes) m = row.length > m ? row.length : m;
  return m;
}
using ParameterLookup = std::array<std::array<signed char, maxLength() + 1>, maxCode() + 1>;
constexpr ParameterLookup buildParameterLookup() {
  ParameterLookup lookup{};
  for (auto& row : lookup) row.fill(-1);
  for (std::size_t i = parameters.size(); i-- > 0;) {
    const auto& row = parameters[i];
    lookup[row.code][dataTypes[static_cast<std::size_t>(row.dataType)].length] = static_cast<signed char>(i);
  }
  return lookup;
}
inline constexpr ParameterLookup parameterLookup = buildParameterLookup();

template <typename Enum, std::size_t N>
constexpr std::array<Enum, N> members() {
  std::array<Enum, N> all{};
  for (std::size_t i = 0; i < N; ++i) all[i] = static_cast<Enum>(i);
  return all;
}

}  // namespace parameter_tables

// Members in index order.
constexpr auto allFunctionCodes() {
  return parameter_tables::members<FunctionCode, parameter_tables::functionCodes.size()>();
}
constexpr auto allDataTypes() {
  return parameter_tables::members<DataType, parameter_tables::dataTypes.size()>();
}
constexpr auto allParameters() {
  return parameter_tables::members<Parameter, parameter_tables::parameters.size()>();
}
constexpr auto allCommonSettings() {
  return parameter_tables::members<CommonSetting, parameter_tables::commonSettings.size()>();
}
constexpr auto allChannelSettings() {
  return parameter_tables::members<ChannelSetting, parameter_tables::channelSettings.size()>();
}

constexpr int index(FunctionCode m) { return static_cast<int>(m); }
constexpr int index(DataType m) { return static_cast<int>(m); }
constexpr int index(Parameter m) { return static_cast<int>(m); }
constexpr int index(CommonSetting m) { return static_cast<int>(m); }
constexpr int index(ChannelSetting m) { return static_cast<int>(m); }

// The member's own name, e.g. "loopbackSw".
constexpr std::string_view name(FunctionCode m) { return parameter_tables::functionCodes[index(m)].name; }
constexpr std::string_view name(DataType m) { return parameter_tables::dataTypes[index(m)].name; }
constexpr std::string_view name(Parameter m) { return parameter_tables::parameters[index(m)].name; }
constexpr std::string_view name(CommonSetting m) { return parameter_tables::commonSettings[index(m)].name; }
constexpr std::string_view name(ChannelSetting m) { return parameter_tables::channelSettings[index(m)].name; }

// The text form, the enumeration's name and the member's, e.g.
// "Parameter.loopbackSw"; setting keys are built from it.
std::string toString(FunctionCode m);
std::string toString(DataType m);
std::string toString(Parameter m);
std::string toString(CommonSetting m);
std::string toString(ChannelSetting m);

// Test frameworks and log lines print members in their text form.
std::ostream& operator<<(std::ostream& os, FunctionCode m);
std::ostream& operator<<(std::ostream& os, DataType m);
std::ostream& operator<<(std::ostream& os, Parameter m);
std::ostream& operator<<(std::ostream& os, CommonSetting m);
std::ostream& operator<<(std::ostream& os, ChannelSetting m);

constexpr int code(FunctionCode m) { return parameter_tables::functionCodes[index(m)].code; }
constexpr int length(DataType m) { return parameter_tables::dataTypes[index(m)].length; }
constexpr int code(Parameter m) { return parameter_tables::parameters[index(m)].code; }
constexpr DataType dataType(Parameter m) { return parameter_tables::parameters[index(m)].dataType; }
constexpr Parameter parameter(CommonSetting m) { return parameter_tables::commonSettings[index(m)].parameter; }
constexpr Parameter parameter(ChannelSetting m) { return parameter_tables::channelSettings[index(m)].parameter; }

// The first parameter, in index order, with this code and payload length.
constexpr std::optional<Parameter> parameterFrom(int code, int length) {
  using parameter_tables::parameterLookup;
  if (code < 0 || code >= static_cast<int>(parameterLookup.size()) || length < 0 ||
      length >= static_cast<int>(parameterLookup[0].size())) {
    return std::nullopt;
  }
  const int found = parameterLookup[static_cast<std::size_t>(code)][static_cast<std::size_t>(length)];
  if (found < 0) return std::nullopt;
  return static_cast<Parameter>(found);
}

// The key under which a setting's value is stored: the parameter's text form,
// then "Ch" and the channel number for a per-channel value.
std::string getGlobalSettingKey(Parameter parameter, std::optional<int> channel = std::nullopt);

}  // namespace mix
