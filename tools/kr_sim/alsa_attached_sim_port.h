#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "plugins/device_link/system/alsa/alsa_sequencer.h"
#include "tools/kr_sim/sim_port.h"

namespace mix {

// The simulator through another client's sequencer port, for the device's
// side of a link that exists already (a USB MIDI gadget's port, say): a
// client "kr-sim" with one private port, which nobody else can subscribe
// to, connected to that port both ways. It is not named like an interface,
// so the app does not take it for one.
class AlsaAttachedSimPort : public SimPort {
public:
  // `options.attachPort` names the port.
  static std::unique_ptr<AlsaAttachedSimPort> open(const SimOptions& options, Receive receive, Lost lost,
                                                   std::string& error);

  // The receive thread reads the members below; it ends with seq_.
  ~AlsaAttachedSimPort() override { seq_.reset(); }

  bool send(std::span<const std::uint8_t> packet) override;
  std::string description() const override;

private:
  std::unique_ptr<AlsaSequencer> seq_;
  int own_ = -1;
  AlsaSequencer::Address target_;
  std::string targetClientName_;
  std::string targetPortName_;
  // Set once own_ and target_ are; the receive thread reads them after.
  std::atomic<bool> attached_{false};
  std::atomic<bool> lost_{false};
};

}  // namespace mix
