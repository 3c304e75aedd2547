#pragma once

#include <atomic>
#include <memory>

#include "plugins/device_link/system/jack/jack_midi_client.h"
#include "tools/kr_sim/sim_port.h"

namespace mix {

// The simulator on JACK: client "KR-7" (or "KR-9") with a source port
// "Mix Control out" and a destination port "Mix Control in".
class JackSimPort : public SimPort {
public:
  static std::unique_ptr<JackSimPort> open(const SimOptions& options, Receive receive, Lost lost, std::string& error);

  bool send(std::span<const std::uint8_t> packet) override;
  std::string description() const override;

private:
  std::unique_ptr<JackMidiClient> client_;
  int source_ = -1;
  std::atomic<int> destination_{-1};  // read on the receive thread
};

}  // namespace mix
