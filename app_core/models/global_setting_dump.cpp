/*
 * Builds the request for a dump of mixer settings, recognises and decodes the answer, and compares
 * decoded dumps. The recogniser ties the message's size to its count byte, and the parser then
 * walks the setting bytes with a single cursor in one fixed order. The cursor itself is not
 * bounds-checked, so the counts and the sequence of reads must change together.
 */
#include "app_core/models/global_setting_dump.h"

#include <algorithm>

#include "app_core/models/midi/app_sys_ex.h"
#include "app_core/models/parameter.h"

namespace mix {

namespace {

constexpr int dumpFunctionCode = 0x2A;
// Setting bytes per layout: 12 = 1 + 4 * 2 + 1 + 2 for two channels, and 23 = 1 + 4 * 4 + 1 + 1 +
// 4 for four, which adds the headphone setting.
constexpr int twoChannelCount = 0x0C;
constexpr int fourChannelCount = 0x17;
constexpr std::size_t countIndex = 5;
constexpr std::size_t firstSettingIndex = 7;
// Header (F0 52 00 00 2A n 00) plus the closing F7.
constexpr std::size_t framingLength = firstSettingIndex + 1;

// In wire order: for each entry the parser reads one byte per channel before moving to the next.
constexpr Parameter levelAndPanGroups[] = {
    Parameter::directMonitorLevel,
    Parameter::directMonitorPan,
    Parameter::streamingLevel,
    Parameter::streamingPan,
};

}  // namespace

std::optional<int> GlobalSettingDump::find(std::string_view key) const {
  const auto it = std::find_if(settings_.begin(), settings_.end(),
                               [key](const Entry& e) { return e.first == key; });
  if (it == settings_.end()) return std::nullopt;
  return it->second;
}

bool GlobalSettingDump::containsAllOf(const GlobalSettingDump& other) const {
  // A key missing here gives std::nullopt, which never equals an int, so it counts as a mismatch.
  return std::all_of(other.settings_.begin(), other.settings_.end(),
                     [this](const Entry& e) { return find(e.first) == e.second; });
}

bool GlobalSettingDump::operator==(const GlobalSettingDump& other) const {
  // Both directions, so that equality stays symmetric even for a dump built
  // by hand with a repeated key.
  return settings_.size() == other.settings_.size() && containsAllOf(other) &&
         other.containsAllOf(*this);
}

MidiBytes buildGlobalSettingDumpRequest() {
  return AppSysEx::build(FunctionCode::globalSettingDumpRequest);
}

bool isGlobalSettingDumpMsg(std::span<const int> msg) {
  // The size test comes before the indexing below, which reads up to element 6.
  if (!AppSysEx::isSysExMsg(msg) || msg.size() < framingLength) return false;
  const int count = msg[countIndex];
  return msg[4] == dumpFunctionCode && (count == twoChannelCount || count == fourChannelCount) &&
         msg[6] == 0x00 && msg.size() == static_cast<std::size_t>(count) + framingLength;
}

std::optional<GlobalSettingDump> parseGlobalSettingDump(std::span<const int> msg) {
  if (!isGlobalSettingDumpMsg(msg)) return std::nullopt;
  const bool fourChannel = msg[countIndex] == fourChannelCount;
  const int channels = fourChannel ? 4 : 2;

  std::vector<GlobalSettingDump::Entry> settings;
  settings.reserve(static_cast<std::size_t>(msg[countIndex]));
  std::size_t at = firstSettingIndex;
  // Each call consumes one byte, so the order of the calls below is the message layout.
  const auto take = [&](Parameter p, std::optional<int> channel = std::nullopt) {
    settings.emplace_back(getGlobalSettingKey(p, channel), msg[at++]);
  };
  const auto takeGroup = [&](Parameter p) {
    for (int ch = 0; ch < channels; ++ch) take(p, ch);
  };

  take(Parameter::musicStreamingSw);
  for (const Parameter p : levelAndPanGroups) takeGroup(p);
  take(Parameter::loopbackSw);
  if (fourChannel) take(Parameter::headphoneBSelect);
  takeGroup(Parameter::magnification);
  return GlobalSettingDump(std::move(settings));
}

}  // namespace mix
