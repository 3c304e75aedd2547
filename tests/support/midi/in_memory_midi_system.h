#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "plugins/device_link/system/common/midi_connection_table.h"
#include "plugins/device_link/system/common/midi_read_gate.h"
#include "plugins/device_link/system/common/midi_system.h"
#include "runtime/channels/value.h"

namespace mix::test {

// A MIDI setup held in memory, for tests of what sits on top of the layer.
// The test adds endpoints, plays packets and setup notifications, makes
// calls fail, and reads back every call that reached the "system".
class InMemoryMidiSystem : public MidiSystem {
public:
  struct Sent {
    MidiPortRef port;
    MidiEndpointRef destination;
    std::vector<Bytes> packets;
  };
  struct Connection {
    MidiPortRef port;
    MidiEndpointRef source;
  };
  struct DestinationConnection {
    MidiPortRef port;
    MidiEndpointRef destination;
  };

  // Statuses that the next calls of each kind answer instead of working.
  struct Failures {
    MidiStatus clientCreate = noErr;
    MidiStatus inputPortCreate = noErr;
    MidiStatus outputPortCreate = noErr;
    MidiStatus connect = noErr;
    MidiStatus disconnect = noErr;
    MidiStatus connectDestination = noErr;
    MidiStatus disconnectDestination = noErr;
    MidiStatus send = noErr;
  };

  // A property given as nullopt is missing: reading it fails.
  MidiEndpointRef addSource(std::optional<std::string> model, std::optional<std::string> name);
  MidiEndpointRef addDestination(std::optional<std::string> model, std::optional<std::string> name);
  void removeEndpoint(MidiEndpointRef endpoint);

  Failures& failures() { return failures_; }
  // The service it claims to be.
  void setBackend(MidiBackend backend) { backend_ = backend; }
  // What the layer says of its service's state (MidiSystem::serviceAnswers).
  void setServiceAnswers(std::optional<bool> answers) { serviceAnswers_ = answers; }

  // Delivers a packet list to the input port, as the receive thread would.
  // Callable from any thread; does nothing before the input port exists.
  void deliver(const MidiPacketList& packets, const MidiConnectionRef& connRef);
  // Delivers as a source would: with its connection reference, and not at
  // all when it is not connected.
  void deliverFrom(MidiEndpointRef source, const MidiPacketList& packets);
  // Passes a setup notification to the client; call it on the event loop.
  // `lostPackets` goes with inputLost.
  void notify(MidiNotificationId id, std::uint64_t lostPackets = 0);

  // What reached the system.
  std::vector<Connection> connects() const;
  std::vector<Connection> disconnects() const;
  std::vector<DestinationConnection> destinationConnects() const;
  std::vector<DestinationConnection> destinationDisconnects() const;
  bool destinationConnected(MidiEndpointRef destination) const;
  std::vector<Sent> sends() const;
  std::vector<MidiPortRef> disposedPorts() const;
  bool clientDisposed() const;
  std::optional<std::string> clientName() const;
  std::optional<std::string> portName(MidiPortRef port) const;
  MidiConnectionRef connectionOf(MidiEndpointRef source) const;

  MidiStatus clientCreate(const std::string& name, MidiNotifyCallback notify, MidiClientRef& client) override;
  MidiStatus inputPortCreate(MidiClientRef client, const std::string& name, MidiReadCallback read,
                             MidiPortRef& port) override;
  MidiStatus outputPortCreate(MidiClientRef client, const std::string& name, MidiPortRef& port) override;
  std::size_t numberOfSources() override;
  MidiEndpointRef source(std::size_t index) override;
  std::size_t numberOfDestinations() override;
  MidiEndpointRef destination(std::size_t index) override;
  MidiStatus stringProperty(MidiObjectRef object, MidiProperty property, std::string& value) override;
  MidiStatus portConnectSource(MidiPortRef port, MidiEndpointRef source, MidiConnectionRef connRef) override;
  MidiStatus portDisconnectSource(MidiPortRef port, MidiEndpointRef source) override;
  // Recorded and checked; a send does not need it.
  MidiStatus portConnectDestination(MidiPortRef port, MidiEndpointRef destination) override;
  MidiStatus portDisconnectDestination(MidiPortRef port, MidiEndpointRef destination) override;
  MidiStatus send(MidiPortRef port, MidiEndpointRef destination, const MidiPacketList& packets) override;
  MidiStatus portDispose(MidiPortRef port) override;
  MidiStatus clientDispose(MidiClientRef client) override;
  MidiBackend backend() const override { return backend_; }
  std::optional<bool> serviceAnswers() const override { return serviceAnswers_; }

private:
  struct Endpoint {
    MidiEndpointRef ref;
    bool isSource;
    std::optional<std::string> model;
    std::optional<std::string> name;
  };

  MidiEndpointRef add(bool isSource, std::optional<std::string> model, std::optional<std::string> name);
  const Endpoint* find(MidiEndpointRef ref, bool isSource) const;
  std::vector<MidiEndpointRef> list(bool sources) const;

  mutable std::mutex mutex_;
  MidiObjectRef nextRef_ = 1;
  Failures failures_;
  MidiBackend backend_ = MidiBackend::none;
  std::optional<bool> serviceAnswers_;
  std::vector<Endpoint> endpoints_;
  MidiClientRef client_ = 0;
  std::optional<std::string> clientName_;
  bool clientDisposed_ = false;
  MidiNotifyCallback notify_;
  MidiPortRef inputPort_ = 0;
  MidiPortRef outputPort_ = 0;
  std::map<MidiPortRef, std::string> portNames_;
  MidiConnectionTable connected_;
  std::vector<Connection> connects_;
  std::vector<Connection> disconnects_;
  std::set<MidiEndpointRef> connectedDestinations_;
  std::vector<DestinationConnection> destinationConnects_;
  std::vector<DestinationConnection> destinationDisconnects_;
  std::vector<Sent> sends_;
  std::vector<MidiPortRef> disposedPorts_;
  // Never taken with mutex_ held: a read may call back into this system.
  MidiReadGate read_;
};

}  // namespace mix::test
