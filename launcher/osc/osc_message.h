#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace mix {

// An argument of a type the remote control does not take (a double, a
// blob, true…): kept so that a message is refused for its type rather than
// read without it.
struct OscOtherArgument {
  char type = '?';
  bool operator==(const OscOtherArgument&) const = default;
};

using OscArgument = std::variant<std::int32_t, float, std::string, OscOtherArgument>;

// One OSC message as values, as it came in or is to go out.
struct OscMessage {
  std::string address;
  std::vector<OscArgument> arguments;

  // The type tags without the comma: "i", "f", "s", "sss".
  std::string typeTags() const;
  bool operator==(const OscMessage&) const = default;
};

}  // namespace mix
