#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tools/kr_sim/sim_options.h"

namespace mix {

// The simulator's end of a MIDI service: its client and ports, named as a
// real interface's would be.
class SimPort {
public:
  // The service's receive thread; one call per packet, in arrival order.
  using Receive = std::function<void(std::vector<std::uint8_t> packet)>;
  // The service's own thread, once: it went away.
  using Lost = std::function<void()>;

  virtual ~SimPort() = default;

  // One packet to whoever is connected to the mix-control port.
  virtual bool send(std::span<const std::uint8_t> packet) = 0;
  // For the start-up line: what the app will see.
  virtual std::string description() const = 0;

  // Null, with the reason in `error`, when the service or the ports cannot
  // be opened.
  static std::unique_ptr<SimPort> open(SimBackend backend, const SimOptions& options, Receive receive, Lost lost,
                                       std::string& error);
};

}  // namespace mix
