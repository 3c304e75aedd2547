#include "app_core/models/parameter.h"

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
  std::string key = toString(parameter);
  if (channel) key.append("Ch").append(std::to_string(*channel));
  return key;
}

}  // namespace mix
