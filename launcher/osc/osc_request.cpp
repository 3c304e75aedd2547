/*
 * Turns an OscMessage into an OscRequest, or into a refusal that tells the sender why. read splits
 * the address after the root into parts, tries the fixed commands first and takes what remains as
 * a setting's name with optional parts around it. In each branch the type tags are checked before
 * an argument is fetched, so std::get meets the type it asks for. oscAddress and oscNormalized
 * build the outgoing side in the same form.
 */
#include "launcher/osc/osc_request.h"

#include <cmath>
#include <string_view>
#include <vector>

namespace mix {

namespace {

Error refusal(std::string why) { return Error(OscRequest::refused, std::move(why)); }

// Starts after the leading slash and keeps empty parts: "/streamingLevel/1" gives "streamingLevel"
// and "1", while "/a/" gives "a" and "". read relies on this to refuse doubled and trailing
// slashes.
std::vector<std::string_view> partsOf(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t at = 1;
  while (at <= path.size()) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    parts.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

// Plain decimal digits, as the bus's channels are written; "+1", "01x" and
// "99999999999" are not channels.
std::optional<int> channelNumber(std::string_view text) {
  // Three digits at most, so n stays below 1000 and cannot overflow.
  if (text.empty() || text.size() > 3) return std::nullopt;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

// What the message's arguments must be, by their type tags.
std::optional<Error> wrongArguments(const OscMessage& m, std::string_view expected, std::string_view said) {
  if (m.typeTags() == expected) return std::nullopt;
  return refusal(m.address + " takes " + std::string(said) + ", not \"" + m.typeTags() + "\"");
}

Result<OscRequest> subscription(const OscMessage& m, OscRequest::Kind kind) {
  OscRequest r;
  r.kind = kind;
  // With no argument the port stays empty, which later means the sender's own port.
  if (m.arguments.empty()) return r;
  if (auto e = wrongArguments(m, "i", "nothing or one int (i), the port for the feedback")) return *e;
  const int port = std::get<std::int32_t>(m.arguments[0]);
  if (port < 1 || port > 65535) return refusal(m.address + " takes a port from 1 to 65535, not " + std::to_string(port));
  r.port = port;
  return r;
}

}  // namespace

std::string oscAddress(const ModelSetting& setting, int channel) {
  std::string address = std::string(OscRequest::root) + "/" + std::string(setting.name());
  if (setting.perChannel()) address += "/" + std::to_string(channel);
  return address;
}

float oscNormalized(int value) {
  // 64 becomes 64/127, about 0.504, and read turns that back into 64.
  return static_cast<float>(value - OscRequest::lowest) / static_cast<float>(OscRequest::highest - OscRequest::lowest);
}

Result<OscRequest> OscRequest::read(Target model, const OscMessage& m) {
  const std::string_view address = m.address;
  const std::string_view prefix = std::string_view(root);
  // At least a slash and one character must follow the root. The size is tested before the
  // character is indexed, and that character keeps a longer word that merely begins with the root
  // from passing.
  if (!address.starts_with(prefix) || address.size() < prefix.size() + 2 || address[prefix.size()] != '/')
    return refusal("unknown address " + m.address);
  std::vector<std::string_view> parts = partsOf(address.substr(prefix.size()));
  for (std::string_view p : parts)
    if (p.empty()) return refusal("unknown address " + m.address);

  OscRequest r;
  if (parts.size() == 1 && parts[0] == "status") {
    if (auto e = wrongArguments(m, "", "no arguments")) return *e;
    r.kind = Kind::status;
    return r;
  }
  if (parts.size() == 1 && parts[0] == "preset") {
    if (auto e = wrongArguments(m, "s", "one string (s), the preset's name")) return *e;
    r.kind = Kind::preset;
    r.preset = std::get<std::string>(m.arguments[0]);
    if (r.preset.empty()) return refusal(m.address + " takes a preset's name, not an empty string");
    return r;
  }
  if (parts.size() == 1 && (parts[0] == "undo" || parts[0] == "redo")) {
    if (auto e = wrongArguments(m, "", "no arguments")) return *e;
    r.kind = parts[0] == "undo" ? Kind::undo : Kind::redo;
    return r;
  }
  if (parts.size() == 1 && parts[0] == "subscribe") return subscription(m, Kind::subscribe);
  if (parts.size() == 2 && parts[0] == "subscribe" && parts[1] == "meters") return subscription(m, Kind::subscribeMeters);

  // A setting: [get/]NAME[/CHANNEL][/normalized].
  const bool get = parts[0] == "get";
  // The parts are peeled from both ends until only NAME or NAME and CHANNEL is left. "get" alone
  // leaves nothing and is refused. After "get" a final "normalized" is not peeled off, so it is
  // read as a channel and refused.
  if (get) parts.erase(parts.begin());
  const bool normalized = !get && parts.size() >= 2 && parts.back() == "normalized";
  if (normalized) parts.pop_back();
  if (parts.empty() || parts.size() > 2) return refusal("unknown address " + m.address);
  const std::string name(parts[0]);
  int channel = ModelSetting::noChannel;
  if (parts.size() == 2) {
    const auto n = channelNumber(parts[1]);
    if (!n) return refusal("unknown address " + m.address + ": \"" + std::string(parts[1]) + "\" is not a channel");
    channel = *n;
  }
  // Name and channel are looked up before the arguments are checked, so an unknown setting is
  // reported as such whatever it carries.
  auto found = ModelSetting::find(model, name, channel);
  if (!found) return refusal(found.error().message);
  r.setting = found.value();
  r.channel = channel;
  if (get) {
    if (auto e = wrongArguments(m, "", "no arguments")) return *e;
    r.kind = Kind::get;
    return r;
  }
  r.kind = Kind::set;
  if (normalized) {
    if (auto e = wrongArguments(m, "f", "one float (f) from 0 to 1")) return *e;
    const float f = std::get<float>(m.arguments[0]);
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // before it reaches lround.
    if (!(f >= 0.0f && f <= 1.0f))
      return refusal(m.address + " takes a value from 0 to 1, not " + std::to_string(f));
    // Rounded to the nearest step, halves upwards: 0.5 gives 63.5 and so 64.
    r.value = lowest + static_cast<int>(std::lround(f * static_cast<float>(highest - lowest)));
    return r;
  }
  if (auto e = wrongArguments(m, "i", "one int (i) from 0 to 127")) return *e;
  const std::int32_t v = std::get<std::int32_t>(m.arguments[0]);
  if (v < lowest || v > highest)
    return refusal(m.address + " takes a value from 0 to 127, not " + std::to_string(v));
  r.value = v;
  return r;
}

}  // namespace mix
