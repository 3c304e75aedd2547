#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app_core/models/midi/sys_ex.h"

namespace mix {

// Every mixer setting the interface reported in one dump, keyed by
// getGlobalSettingKey. Entries stay in the order the layout lists them; keys
// are unique. Two dumps are equal when they hold the same keys with the same
// values, in whatever order.
class GlobalSettingDump {
 public:
  using Entry = std::pair<std::string, int>;

  GlobalSettingDump() = default;
  explicit GlobalSettingDump(std::vector<Entry> settings) : settings_(std::move(settings)) {}

  const std::vector<Entry>& settings() const { return settings_; }
  std::optional<int> find(std::string_view key) const;

  bool operator==(const GlobalSettingDump& other) const;

 private:
  bool containsAllOf(const GlobalSettingDump& other) const;

  std::vector<Entry> settings_;
};

// F0 52 00 00 2B F7.
MidiBytes buildGlobalSettingDumpRequest();
bool isGlobalSettingDumpMsg(std::span<const int> msg);
// The layout is that of the model whose dump holds as many values as the
// message, whatever model the program serves.
std::optional<GlobalSettingDump> parseGlobalSettingDump(std::span<const int> msg);

}  // namespace mix
