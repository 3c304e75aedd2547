/*
 * Decides where OSC listens and converts such an address to and from its text. parse accepts
 * numeric addresses only, so nothing here looks up a name. oscListenAddress chooses between the
 * command line's address and the preferences, and loopbackOnly and text describe the result for
 * messages and status.
 */
#include "launcher/osc/osc_listen_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <charconv>

namespace mix {

namespace {

Error invalidAddress(std::string_view text, const std::string& why) {
  return Error(OscListenAddress::invalid, "not an ADDRESS:PORT to listen on: \"" + std::string(text) + "\" (" + why + ")");
}

}  // namespace

Result<OscListenAddress> OscListenAddress::parse(std::string_view text) {
  // The last colon parts host from port, as an IPv6 host has colons of its own: "[::1]:9000" gives
  // "[::1]" and "9000". Without brackets "::1" would split into ":" and "1", so a colon left in an
  // unbracketed host is refused.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return invalidAddress(text, "no port");
  std::string_view host = text.substr(0, colon);
  const std::string_view portText = text.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  else if (host.find(':') != std::string_view::npos) return invalidAddress(text, "an IPv6 address goes in brackets");
  long port = 0;
  // from_chars skips no spaces and takes no plus sign, and it must stop at the very end: "9000x"
  // parses as 9000 but is refused for the rest.
  const auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
  if (portText.empty() || ec != std::errc() || end != portText.data() + portText.size() || !validPort(port))
    return invalidAddress(text, "the port is a number from 1 to 65535");
  // inet_pton needs a terminated string, which a string_view does not promise.
  const std::string h(host);
  in_addr v4{};
  in6_addr v6{};
  if (inet_pton(AF_INET, h.c_str(), &v4) != 1 && inet_pton(AF_INET6, h.c_str(), &v6) != 1)
    return invalidAddress(text, "the address is a numeric IPv4 or IPv6 address");
  return OscListenAddress{h, static_cast<int>(port)};
}

std::optional<OscListenAddress> oscListenAddress(const std::optional<OscListenAddress>& option,
                                                 const Preferences& preferences) {
  // An address from the command line wins even when the preferences have OSC turned off.
  if (option) return option;
  if (!preferences.oscEnabled || !OscListenAddress::validPort(preferences.oscPort)) return std::nullopt;
  if (preferences.oscAllowOtherComputers) return OscListenAddress{"0.0.0.0", preferences.oscPort};
  return OscListenAddress::onLoopback(preferences.oscPort);
}

bool OscListenAddress::loopbackOnly() const {
  in_addr v4{};
  // All of 127.x.x.x is loopback, so only the top byte counts, taken after conversion to host
  // order.
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

std::string OscListenAddress::text() const {
  return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

}  // namespace mix
