#include "app_core/models/parameter_change.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "app_core/models/midi/app_sys_ex.h"

namespace mix {

namespace {

constexpr std::size_t codeIndex = AppSysEx::headerLength;
constexpr std::size_t payloadIndex = codeIndex + 1;
// Header, parameter code and the closing F7.
constexpr std::size_t framingLength = payloadIndex + 1;
constexpr std::size_t sampleLength = 4;

// high * 128 + low. Data bytes give 0..16383; other elements are taken as
// they are, like every setting value, so the sum is formed in 64 bits (it
// cannot overflow there) and held to the range of an int.
int combineHalves(int high, int low) {
  const std::int64_t sum = std::int64_t{high} * 128 + low;
  return static_cast<int>(std::clamp<std::int64_t>(sum, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
}

// Two 14-bit values, low 7 bits first.
WaveData parseWaveData(std::span<const int> sample) {
  return WaveData{
      .positivePeak = combineHalves(sample[1], sample[0]),
      .negativePeak = combineHalves(sample[3], sample[2]),
  };
}

void parseWavePeakData(std::span<const int> payload, std::size_t channels, WavePeakData& data) {
  for (std::size_t ch = 0; ch < channels; ++ch) {
    data.waves.push_back(parseWaveData(payload.subspan(ch * sampleLength, sampleLength)));
  }
  const std::size_t levels = channels * sampleLength;
  data.levelLeft = payload[levels];
  data.levelRight = payload[levels + 1];
}

// Decodes into `data` in place: the peak path runs for every received
// message, and copying the record through optionals costs more than the
// decoding itself. The payload has exactly the length of the parameter's data
// type. False when the parameter carries nothing to decode.
bool parseParameterChangeData(Parameter parameter, std::span<const int> payload,
                              ParameterChangeData& data) {
  switch (dataType(parameter)) {
    case DataType::commonSetting:
      data = CommonSettingData{.value = payload[0]};
      return true;
    case DataType::channelSetting:
      data = ChannelSettingData{.value = payload[1], .channel = payload[0]};
      return true;
    case DataType::channelCommand:
      data = ChannelCommandData{.channel = payload[0]};
      return true;
    case DataType::wavePeakForP614:
      parseWavePeakData(payload, 2, data.emplace<WavePeakData>());
      return true;
    case DataType::wavePeakForP615:
      parseWavePeakData(payload, 4, data.emplace<WavePeakData>());
      return true;
    case DataType::commonCommand:
      return false;
  }
  return false;
}

}  // namespace

MidiBytes build(const ParameterChangeData& data) {
  return std::visit([](const auto& payload) { return payload.build(); }, data);
}

std::optional<Parameter> isParameterChangeMsg(std::span<const int> msg) {
  if (!AppSysEx::isSysExMsg(msg) || msg.size() < framingLength ||
      msg[4] != code(FunctionCode::parameterChange)) {
    return std::nullopt;
  }
  return parameterFrom(msg[codeIndex], static_cast<int>(msg.size() - framingLength));
}

std::optional<ParameterChange> parseParameterChange(std::span<const int> msg) {
  // Every path returns `change` so that it is built in the caller's storage.
  std::optional<ParameterChange> change;
  const auto parameter = isParameterChangeMsg(msg);
  if (!parameter) return change;
  const auto payloadLength = static_cast<std::size_t>(length(dataType(*parameter)));
  change.emplace().parameter = *parameter;
  if (!parseParameterChangeData(*parameter, msg.subspan(payloadIndex, payloadLength), change->data)) {
    change.reset();
  }
  return change;
}

MidiBytes buildParameterChange(const ParameterChange& change) {
  const MidiBytes payload = build(change.data);
  MidiBytes data;
  data.reserve(payload.size() + 1);
  data.push_back(code(change.parameter));
  data.insert(data.end(), payload.begin(), payload.end());
  return AppSysEx::build(FunctionCode::parameterChange, data);
}

}  // namespace mix
