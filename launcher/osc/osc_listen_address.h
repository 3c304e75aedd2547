#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app_core/providers/preferences/preferences.h"
#include "app_core/providers/setup/result.h"

namespace mix {

// Where the OSC server listens: a numeric IPv4 or IPv6 address and a UDP
// port, as --osc-listen takes them ("0.0.0.0:9000", "[::1]:9000").
struct OscListenAddress {
  std::string host;
  int port = 0;

  static constexpr const char* loopback = "127.0.0.1";
  static constexpr const char* invalid = "osc-listen-invalid";

  // --osc PORT: the loopback only.
  static OscListenAddress onLoopback(int port) { return {loopback, port}; }
  static Result<OscListenAddress> parse(std::string_view text);
  // A port number as the options and the preferences take it, 1..65535.
  static bool validPort(long port) { return port >= 1 && port <= 65535; }

  // Whether only this computer reaches it.
  bool loopbackOnly() const;
  // "127.0.0.1:9000", "[::1]:9000".
  std::string text() const;
  bool operator==(const OscListenAddress&) const = default;
};

// Where OSC listens at start: the command line's address, else the
// preferences' port when OSC is turned on there (every address of the
// computer when other computers are allowed, else the loopback); none:
// nothing listens.
std::optional<OscListenAddress> oscListenAddress(const std::optional<OscListenAddress>& option,
                                                 const Preferences& preferences);

}  // namespace mix
