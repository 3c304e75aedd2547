#pragma once

#include <string>

namespace mix {

// Which side of the MIDI setup an endpoint is on.
enum class Direction { input, output };

constexpr int wireValue(Direction d) { return d == Direction::input ? 0 : 1; }
inline std::string name(Direction d) { return d == Direction::input ? "input" : "output"; }
inline std::string toString(Direction d) { return "Direction." + name(d); }

}  // namespace mix
