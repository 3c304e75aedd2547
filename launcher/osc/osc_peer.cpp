/*
 * Works on a peer's socket address through its family, which decides whether the storage is read
 * as IPv4 or IPv6, with ports converted between host and network byte order.
 */
#include "launcher/osc/osc_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace mix {

// Changes a copy and keeps its length; an address of another family comes back unchanged.
OscPeer OscPeer::withPort(int port) const {
  OscPeer p = *this;
  if (p.address.ss_family == AF_INET) reinterpret_cast<sockaddr_in&>(p.address).sin_port = htons(static_cast<uint16_t>(port));
  else if (p.address.ss_family == AF_INET6)
    reinterpret_cast<sockaddr_in6&>(p.address).sin6_port = htons(static_cast<uint16_t>(port));
  return p;
}

std::string OscPeer::text() const {
  // INET6_ADDRSTRLEN is enough for the longest text of either family.
  char host[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto& a = reinterpret_cast<const sockaddr_in&>(address);
    inet_ntop(AF_INET, &a.sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(ntohs(a.sin_port));
  }
  if (address.ss_family == AF_INET6) {
    const auto& a = reinterpret_cast<const sockaddr_in6&>(address);
    inet_ntop(AF_INET6, &a.sin6_addr, host, sizeof host);
    return "[" + std::string(host) + "]:" + std::to_string(ntohs(a.sin6_port));
  }
  return "(unknown)";
}

}  // namespace mix
