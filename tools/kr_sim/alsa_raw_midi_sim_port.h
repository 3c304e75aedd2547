#pragma once

#include <alsa/asoundlib.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "tools/kr_sim/sim_port.h"

namespace mix {

// The simulator on one rawmidi device, for the device's side of a link the
// kernel has made already, such as a USB MIDI gadget's cable that the host
// enumerates as the interface. Bytes go in and out unchanged; no sequencer
// ports of its own.
class AlsaRawMidiSimPort : public SimPort {
public:
  // `options.rawMidi` names the device.
  static std::unique_ptr<AlsaRawMidiSimPort> open(const SimOptions& options, Receive receive, Lost lost,
                                                  std::string& error);

  AlsaRawMidiSimPort() = default;
  ~AlsaRawMidiSimPort() override;
  AlsaRawMidiSimPort(const AlsaRawMidiSimPort&) = delete;
  AlsaRawMidiSimPort& operator=(const AlsaRawMidiSimPort&) = delete;

  bool send(std::span<const std::uint8_t> packet) override;
  std::string description() const override;

private:
  void receiveLoop();

  std::string device_;
  snd_rawmidi_t* in_ = nullptr;
  snd_rawmidi_t* out_ = nullptr;
  Receive receive_;
  Lost lost_;
  int wakeFd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

}  // namespace mix
