#pragma once

#include <sys/socket.h>

#include <cstring>
#include <string>

namespace mix {

// Where a datagram came from or goes: an IPv4 or IPv6 address and port.
struct OscPeer {
  sockaddr_storage address{};
  socklen_t length = 0;

  bool operator==(const OscPeer& other) const {
    return length == other.length && std::memcmp(&address, &other.address, length) == 0;
  }
  // The same address at another port.
  OscPeer withPort(int port) const;
  // "127.0.0.1:9000", "[::1]:9000", for the log.
  std::string text() const;
};

}  // namespace mix
