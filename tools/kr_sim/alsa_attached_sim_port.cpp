#include "tools/kr_sim/alsa_attached_sim_port.h"

#include <alsa/asoundlib.h>

#include <variant>

namespace mix {

namespace {

constexpr const char* clientName = "kr-sim";
constexpr const char* portName = "kr-sim device side";

// Read and write without the subscription rights: only this client can
// connect it, so no other program ends up talking to the device.
constexpr unsigned privateDuplex = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_DUPLEX;
constexpr unsigned portType = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION;

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string numbered(AlsaSequencer::Address a) { return std::to_string(a.client) + ":" + std::to_string(a.port); }

// The port's name, or none when the client has no such port.
std::optional<std::string> portNamed(snd_seq_t* seq, AlsaSequencer::Address address) {
  snd_seq_port_info_t* info = nullptr;
  snd_seq_port_info_alloca(&info);
  if (snd_seq_get_any_port_info(seq, address.client, address.port, info) < 0) return std::nullopt;
  return std::string(snd_seq_port_info_get_name(info));
}

// The number of the client's port of exactly this name.
std::optional<int> portNumber(snd_seq_t* seq, int client, const std::string& name) {
  snd_seq_port_info_t* info = nullptr;
  snd_seq_port_info_alloca(&info);
  snd_seq_port_info_set_client(info, client);
  snd_seq_port_info_set_port(info, -1);
  while (snd_seq_query_next_port(seq, info) >= 0) {
    if (name == snd_seq_port_info_get_name(info)) return snd_seq_port_info_get_port(info);
  }
  return std::nullopt;
}

}  // namespace

std::unique_ptr<AlsaAttachedSimPort> AlsaAttachedSimPort::open(const SimOptions& options, Receive receive, Lost lost,
                                                               std::string& error) {
  const SeqPortAddress wanted = options.attachPort.value_or(SeqPortAddress{});
  auto port = std::make_unique<AlsaAttachedSimPort>();
  AlsaAttachedSimPort* self = port.get();
  port->seq_ = AlsaSequencer::open(clientName, [self, receive = std::move(receive),
                                                lost = std::move(lost)](const AlsaSequencer::Input& in) {
    if (!self->attached_.load(std::memory_order_acquire) || in.port != self->own_) return;
    if (in.address != self->target_) return;
    if (in.kind == AlsaSequencer::Input::Kind::data) receive(in.bytes);
    // The port goes when its client does: the gadget unbound, the card
    // unplugged.
    if (in.kind == AlsaSequencer::Input::Kind::portExit && !self->lost_.exchange(true)) lost();
  });
  if (!port->seq_) {
    error = "the ALSA sequencer does not open";
    return nullptr;
  }
  snd_seq_t* seq = port->seq_->handle();

  // The sequencer's parser takes the client by number or name prefix; in
  // quotes, so that the whole text is the client. It would read a port name
  // as port 0, so the port is found here.
  snd_seq_addr_t client{};
  if (int result = snd_seq_parse_address(seq, &client, quoted(wanted.client).c_str()); result < 0) {
    error = "no ALSA sequencer client " + quoted(wanted.client);
    if (result != -ENOENT) error += std::string(": ") + snd_strerror(result);
    return nullptr;
  }
  snd_seq_client_info_t* clientInfo = nullptr;
  snd_seq_client_info_alloca(&clientInfo);
  if (snd_seq_get_any_client_info(seq, client.client, clientInfo) < 0) {
    error = "no ALSA sequencer client " + std::to_string(client.client);
    return nullptr;
  }
  port->targetClientName_ = snd_seq_client_info_get_name(clientInfo);
  const std::string clientText = std::to_string(client.client) + " " + quoted(port->targetClientName_);

  if (const auto* number = std::get_if<int>(&wanted.port)) {
    port->target_ = {client.client, *number};
  } else {
    auto found = portNumber(seq, client.client, std::get<std::string>(wanted.port));
    if (!found) {
      error = "the ALSA sequencer client " + clientText + " has no port " + quoted(std::get<std::string>(wanted.port));
      return nullptr;
    }
    port->target_ = {client.client, *found};
  }
  auto name = portNamed(seq, port->target_);
  if (!name) {
    error = "the ALSA sequencer client " + clientText + " has no port " + std::to_string(port->target_.port);
    return nullptr;
  }
  port->targetPortName_ = *name;

  port->own_ = port->seq_->createPort(portName, privateDuplex, portType);
  if (port->own_ < 0) {
    error = std::string("cannot create the port ") + quoted(portName);
    return nullptr;
  }
  port->attached_.store(true, std::memory_order_release);
  const std::string target = numbered(port->target_) + " " + quoted(port->targetPortName_);
  if (int result = snd_seq_connect_from(seq, port->own_, port->target_.client, port->target_.port); result < 0) {
    error = "cannot read from the ALSA sequencer port " + target + ": " + snd_strerror(result);
    return nullptr;
  }
  if (int result = snd_seq_connect_to(seq, port->own_, port->target_.client, port->target_.port); result < 0) {
    error = "cannot write to the ALSA sequencer port " + target + ": " + snd_strerror(result);
    return nullptr;
  }
  // Without the announcements the simulator only misses the port's going.
  port->seq_->subscribeAnnouncements(port->own_);
  return port;
}

bool AlsaAttachedSimPort::send(std::span<const std::uint8_t> packet) {
  // The one subscriber is the attached port.
  return seq_->sendToSubscribers(own_, packet);
}

std::string AlsaAttachedSimPort::description() const {
  return "ALSA client " + std::to_string(seq_->clientId()) + " " + quoted(clientName) + " attached to port " +
         numbered(target_) + " " + quoted(targetPortName_) + " (client " + quoted(targetClientName_) + ")";
}

}  // namespace mix
