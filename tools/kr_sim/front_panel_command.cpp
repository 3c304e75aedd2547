/*
 * Turns one typed line into a command value: the line is split at white space, the first word
 * picks the verb, and what follows is checked on the spot. Nothing is carried out and no state is
 * kept here; a mistake comes back as an Invalid with a reason to print. A set goes on to a helper
 * that looks the setting's name up first among the common settings, then among the channel
 * settings.
 */
#include "tools/kr_sim/front_panel_command.h"

#include <charconv>
#include <optional>
#include <sstream>

namespace mix {

namespace {

using Command = FrontPanelCommand;

// Reads decimal, or hexadecimal after 0x: "0x1F" gives 31, but "1F" gives nothing, because the
// whole word must be used up. A bare "0x" fails too, as no digits are left.
std::optional<int> number(const std::string& word, int min, int max) {
  int base = 10;
  std::string_view digits = word;
  if (digits.starts_with("0x") || digits.starts_with("0X")) {
    base = 16;
    digits.remove_prefix(2);
  }
  int value = 0;
  auto [at, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (digits.empty() || error != std::errc() || at != digits.data() + digits.size()) return std::nullopt;
  if (value < min || value > max) return std::nullopt;
  return value;
}

std::optional<CommonSetting> commonSetting(const std::string& word) {
  for (CommonSetting s : allCommonSettings()) {
    if (name(s) == word) return s;
  }
  return std::nullopt;
}

std::optional<ChannelSetting> channelSetting(const std::string& word) {
  for (ChannelSetting s : allChannelSettings()) {
    if (name(s) == word) return s;
  }
  return std::nullopt;
}

Command::Kind parseSet(const std::vector<std::string>& words, SimModel model) {
  // Must agree with the device's own channel count, which drops a set beyond it without a word.
  const int channels = model == SimModel::kr7 ? 2 : 4;
  if (words.size() < 2) return Command::Invalid{"set needs a setting"};
  if (auto common = commonSetting(words[1])) {
    if (words.size() != 3) return Command::Invalid{"set " + words[1] + " takes one value"};
    // The lookup knows this setting's name for both models, so the model has to be checked
    // separately.
    if (*common == CommonSetting::headphoneBSelect && model == SimModel::kr7) {
      return Command::Invalid{"the KR-7 has no headphone B select"};
    }
    auto value = number(words[2], 0, 127);
    if (!value) return Command::Invalid{"a value is 0..127"};
    return Command::SetCommon{*common, *value};
  }
  if (auto channel = channelSetting(words[1])) {
    if (words.size() != 4) return Command::Invalid{"set " + words[1] + " takes a channel and a value"};
    auto ch = number(words[2], 0, channels - 1);
    if (!ch) return Command::Invalid{"channels are 0.." + std::to_string(channels - 1)};
    auto value = number(words[3], 0, 127);
    if (!value) return Command::Invalid{"a value is 0..127"};
    return Command::SetChannel{*channel, *ch, *value};
  }
  return Command::Invalid{"unknown setting " + words[1]};
}

}  // namespace

Command::Kind FrontPanelCommand::parse(const std::string& line, SimModel model) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  if (words.empty()) return Nothing{};
  const std::string& verb = words[0];
  // The command comes in as a Kind so that both outcomes have one type; "pause now" is refused
  // rather than run as a pause.
  auto alone = [&](Kind command) -> Kind {
    if (words.size() != 1) return Invalid{verb + " takes nothing more"};
    return command;
  };
  if (verb == "set") return parseSet(words, model);
  if (verb == "raw") {
    if (words.size() < 2) return Invalid{"raw needs bytes"};
    Raw raw;
    for (std::size_t i = 1; i < words.size(); ++i) {
      auto b = number(words[i], 0, 255);
      if (!b) return Invalid{"a byte is 0..255 or 0x00..0xFF, not " + words[i]};
      raw.bytes.push_back(*b);
    }
    return raw;
  }
  if (verb == "pause") return alone(Pause{});
  if (verb == "resume") return alone(Resume{});
  if (verb == "show") return alone(Show{});
  if (verb == "help") return alone(Help{});
  if (verb == "quit") return alone(Quit{});
  return Invalid{"unknown command " + verb + " (try help)"};
}

}  // namespace mix
