/*
 * Offers the simulator as an ALSA sequencer client named after the chosen model, with two ports.
 * Input reaches the receiver through the callback that open hands to the sequencer, and only if it
 * arrives on the mix port; send goes to that port's subscribers. The other port is created but its
 * input is dropped. When open fails it returns null and fills in the error.
 */
#include "tools/kr_sim/alsa_sim_port.h"

#include <alsa/asoundlib.h>

namespace mix {

namespace {

// The SUBS rights let other clients connect to the ports themselves.
constexpr unsigned duplex = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ | SND_SEQ_PORT_CAP_WRITE |
                            SND_SEQ_PORT_CAP_SUBS_WRITE | SND_SEQ_PORT_CAP_DUPLEX;
constexpr unsigned portType = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_HARDWARE | SND_SEQ_PORT_TYPE_PORT;

}  // namespace

std::unique_ptr<AlsaSimPort> AlsaSimPort::open(const SimOptions& options, Receive receive, Lost,
                                               std::string& error) {
  auto port = std::make_unique<AlsaSimPort>();
  AlsaSimPort* self = port.get();
  port->clientName_ = modelName(options.model);
  // The sequencer does not go away under its clients; nothing to lose.
  port->seq_ = AlsaSequencer::open(port->clientName_, [self, receive = std::move(receive)](const AlsaSequencer::Input& in) {
    // The callback is in place before the ports exist, so it looks up mix_ at each input; open
    // sets it only once both ports are created.
    if (in.kind == AlsaSequencer::Input::Kind::data && in.port == self->mix_) receive(in.bytes);
  });
  if (!port->seq_) {
    error = "the ALSA sequencer does not open";
    return nullptr;
  }
  port->silentName_ = port->clientName_ + " MIDI 1";
  port->mixName_ = options.portName.value_or(port->clientName_ + " MIDI 2");
  port->silent_ = port->seq_->createPort(port->silentName_, duplex, portType);
  int mix = port->seq_->createPort(port->mixName_, duplex, portType);
  if (port->silent_ < 0 || mix < 0) {
    error = "cannot create the ports \"" + port->silentName_ + "\" and \"" + port->mixName_ + "\"";
    return nullptr;
  }
  port->mix_ = mix;
  return port;
}

bool AlsaSimPort::send(std::span<const std::uint8_t> packet) { return seq_->sendToSubscribers(mix_, packet); }

std::string AlsaSimPort::description() const {
  return "ALSA client " + std::to_string(seq_->clientId()) + " \"" + clientName_ + "\", ports \"" + silentName_ +
         "\" (silent) and \"" + mixName_ + "\"";
}

}  // namespace mix
