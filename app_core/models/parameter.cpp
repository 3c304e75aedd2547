/*
 * Turns enumeration members into text for logs and builds the keys under which setting values are
 * stored. The names come from the header's tables, so renaming a parameter's row changes its
 * stored key as well as its printed form.
 */
#include "app_core/models/parameter.h"

#include <charconv>
#include <ostream>

namespace mix {

namespace {

std::string textForm(std::string_view enumName, std::string_view memberName) {
  std::string text;
  text.reserve(enumName.size() + 1 + memberName.size());
  text.append(enumName).append(".").append(memberName);
  return text;
}

}  // namespace

std::string toString(FunctionCode m) { return textForm("FunctionCode", name(m)); }
std::string toString(DataType m) { return textForm("DataType", name(m)); }
std::string toString(Parameter m) { return textForm("Parameter", name(m)); }
std::string toString(CommonSetting m) { return textForm("CommonSetting", name(m)); }
std::string toString(ChannelSetting m) { return textForm("ChannelSetting", name(m)); }

std::ostream& operator<<(std::ostream& os, FunctionCode m) { return os << toString(m); }
std::ostream& operator<<(std::ostream& os, DataType m) { return os << toString(m); }
std::ostream& operator<<(std::ostream& os, Parameter m) { return os << toString(m); }
std::ostream& operator<<(std::ostream& os, CommonSetting m) { return os << toString(m); }
std::ostream& operator<<(std::ostream& os, ChannelSetting m) { return os << toString(m); }

std::string getGlobalSettingKey(Parameter parameter, std::optional<int> channel) {
  // Must stay the same as the prefix toString gives a Parameter, because the key is assembled here
  // without calling it.
  constexpr std::string_view prefix = "Parameter.";
  constexpr std::string_view channelMark = "Ch";
  // Room for any 32-bit int, at most 11 characters with its sign, so the result of to_chars is
  // used without an error check.
  char digits[16];
  std::size_t digitCount = 0;
  if (channel) {
    digitCount = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, *channel).ptr - digits);
  }
  // One allocation per key: a dump parse builds one key per setting.
  std::string key;
  key.reserve(prefix.size() + name(parameter).size() + (channel ? channelMark.size() + digitCount : 0));
  key.append(prefix).append(name(parameter));
  // The number is written as passed, counting from 0: streamingPan with channel 0 gives
  // "Parameter.streamingPanCh0".
  if (channel) key.append(channelMark).append(digits, digitCount);
  return key;
}

}  // namespace mix
