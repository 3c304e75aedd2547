/*
 * Puts the simulated interface on JACK as one client with two ports, passing what arrives at the
 * destination to the receive callback and writing what is sent to the source. Opening either gives
 * back a port that is ready for use, or fills in the error text and gives back null.
 */
#include "tools/kr_sim/jack_sim_port.h"

namespace mix {

std::unique_ptr<JackSimPort> JackSimPort::open(const SimOptions& options, Receive receive, Lost lost,
                                               std::string& error) {
  auto port = std::make_unique<JackSimPort>();
  JackSimPort* self = port.get();
  JackMidiClient::Handlers handlers;
  // The handler is made before any port exists, so it reads the slot through the object at each
  // event. While that slot is still -1 it matches no port, and events are dropped.
  handlers.onEvent = [self, receive = std::move(receive)](int slot, std::span<const std::uint8_t> bytes) {
    if (slot == self->destination_) receive(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  };
  handlers.onShutdown = std::move(lost);
  const std::string client = modelName(options.model);
  // The exact name: a second simulator of the same model would be confusing.
  port->client_ = JackMidiClient::open(client, true, std::move(handlers));
  if (!port->client_) {
    error = "no JACK server answers, or a client named " + client + " exists already";
    return nullptr;
  }
  const std::string sourceName = options.portName.value_or("Mix Control out");
  const std::string destinationName = options.destPortName.value_or("Mix Control in");
  // The destination first: nothing may arrive before its slot is known.
  int destination = port->client_->addPort(destinationName, true);
  int source = port->client_->addPort(sourceName, false);
  if (destination < 0 || source < 0) {
    error = "cannot create the ports \"" + sourceName + "\" and \"" + destinationName + "\"";
    return nullptr;
  }
  port->destination_ = destination;
  port->source_ = source;
  return port;
}

bool JackSimPort::send(std::span<const std::uint8_t> packet) { return client_->write(source_, packet); }

std::string JackSimPort::description() const {
  return "JACK, source \"" + client_->portName(source_) + "\", destination \"" + client_->portName(destination_) +
         "\"";
}

}  // namespace mix
