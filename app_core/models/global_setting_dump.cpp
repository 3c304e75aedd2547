/*
 * Recognises a setting dump by its length and count byte, then turns its values into keyed
 * entries. The count picks the model, and that model's settings list says which key each byte
 * belongs to, so the parser walks list and message in step. Lookup and comparison then work on
 * keys, not positions.
 */
#include "app_core/models/global_setting_dump.h"

#include <algorithm>

#include "app_core/models/midi/app_sys_ex.h"
#include "app_core/models/model_description.h"
#include "app_core/models/parameter.h"

namespace mix {

namespace {

constexpr int dumpFunctionCode = 0x2A;
constexpr std::size_t countIndex = 5;
constexpr std::size_t firstSettingIndex = 7;
// Header (F0 52 00 00 2A n 00) plus the closing F7.
constexpr std::size_t framingLength = firstSettingIndex + 1;

// The model whose dump holds `count` values; each model's count is its own.
const ModelDescription* modelOfDump(int count) {
  for (const ModelDescription& m : modelDescriptions())
    if (m.dumpValueCount() == count) return &m;
  return nullptr;
}

}  // namespace

std::optional<int> GlobalSettingDump::find(std::string_view key) const {
  // Linear search; with a repeated key the first entry wins.
  const auto it = std::find_if(settings_.begin(), settings_.end(),
                               [key](const Entry& e) { return e.first == key; });
  if (it == settings_.end()) return std::nullopt;
  return it->second;
}

bool GlobalSettingDump::containsAllOf(const GlobalSettingDump& other) const {
  // A key missing here gives an empty optional, which equals no value, so it counts as a mismatch.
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
  // The length test must come before the reads of elements 4 to 6 below.
  if (!AppSysEx::isSysExMsg(msg) || msg.size() < framingLength) return false;
  const int count = msg[countIndex];
  // The count must fit a model and the real length: 12 values need 20 elements, 23 need 31.
  return msg[4] == dumpFunctionCode && modelOfDump(count) != nullptr &&
         msg[6] == 0x00 && msg.size() == static_cast<std::size_t>(count) + framingLength;
}

std::optional<GlobalSettingDump> parseGlobalSettingDump(std::span<const int> msg) {
  if (!isGlobalSettingDumpMsg(msg)) return std::nullopt;
  // Not null here, since the recogniser has already found a model for this count.
  const ModelDescription& model = *modelOfDump(msg[countIndex]);

  std::vector<GlobalSettingDump::Entry> settings;
  settings.reserve(static_cast<std::size_t>(msg[countIndex]));
  std::size_t at = firstSettingIndex;
  for (const MixerSetting& s : model.settings) {
    if (const auto* common = std::get_if<CommonSetting>(&s)) {
      settings.emplace_back(getGlobalSettingKey(parameter(*common)), msg[at++]);
      continue;
    }
    const Parameter p = parameter(std::get<ChannelSetting>(s));
    // Channels of one setting lie side by side: with two channels, directMonitorLevel takes
    // elements 8 and 9.
    for (int ch = 0; ch < model.channels; ++ch) settings.emplace_back(getGlobalSettingKey(p, ch), msg[at++]);
  }
  return GlobalSettingDump(std::move(settings));
}

}  // namespace mix
