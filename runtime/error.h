#pragma once

#include <string>
#include <utility>

namespace mix {

// A failure carried by a future or a stream. `code` names the kind of
// failure (for example "timeout", "channel-error", "not-implemented");
// `message` is the human-readable text that log lines quote.
struct Error {
  std::string code;
  std::string message;

  Error() = default;
  Error(std::string c, std::string m) : code(std::move(c)), message(std::move(m)) {}

  const std::string& text() const { return message; }
  bool operator==(const Error&) const = default;
};

}  // namespace mix
