#pragma once

#include <atomic>
#include <memory>

#include "plugins/device_link/system/alsa/alsa_sequencer.h"
#include "tools/kr_sim/sim_port.h"

namespace mix {

// The simulator on the ALSA sequencer: client "KR-7" (or "KR-9") with two
// duplex ports named as the kernel names a real interface's, "KR-7 MIDI 1"
// (silent) and "KR-7 MIDI 2" (the mix-control port).
class AlsaSimPort : public SimPort {
public:
  static std::unique_ptr<AlsaSimPort> open(const SimOptions& options, Receive receive, Lost lost, std::string& error);

  bool send(std::span<const std::uint8_t> packet) override;
  std::string description() const override;

private:
  std::unique_ptr<AlsaSequencer> seq_;
  std::string clientName_;
  std::string silentName_;
  std::string mixName_;
  int silent_ = -1;
  std::atomic<int> mix_{-1};  // read on the receive thread
};

}  // namespace mix
