#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "plugins/device_link/system/common/midi_connection_table.h"
#include "plugins/device_link/system/common/midi_endpoint_lists.h"
#include "plugins/device_link/system/common/midi_notification_poster.h"
#include "plugins/device_link/system/common/midi_read_gate.h"
#include "plugins/device_link/system/common/midi_system.h"
#include "runtime/scheduling/scheduler.h"

// libjack's opaque types, declared as <jack/types.h> declares them, so that
// JACK's headers stay out of every file that includes this one.
typedef struct _jack_port jack_port_t;
typedef struct _jack_client jack_client_t;

namespace mix {

class JackMidiClient;

// The MIDI layer over a JACK server. Sources are other clients' MIDI output
// ports, destinations their MIDI input ports; the model is the client part
// of a port's full name, the name its short name. An endpoint keeps its
// reference while its port exists; a port that comes back is a new endpoint
// with a new reference. When the server goes away the lists become empty,
// every call is refused and one object removed is posted; from then on it
// looks for a server every reconnectInterval and, when one answers, opens
// the client and its ports again under the same names and posts an object
// added. The client and port references stay the same throughout.
//
// The read callback runs on the event loop it is made on: the client hands
// received events on as tasks of that loop (JackMidiClient::OnLoop).
//
// JACK merges whatever is connected to the input port into it, and cannot
// say which port sent what; so only the sources connected through
// portConnectSource may stay connected there. A connection another program
// makes from any other port (a patchbay, jack_connect) is removed on the
// loop as soon as it is announced, with one log line naming the port; what
// it carried in the cycles before is merged in like the device's data.
class JackMidiSystem : public MidiSystem {
public:
  static constexpr Duration reconnectInterval{2000};

  JackMidiSystem();
  ~JackMidiSystem() override;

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
  MidiStatus portConnectDestination(MidiPortRef port, MidiEndpointRef destination) override;
  MidiStatus portDisconnectDestination(MidiPortRef port, MidiEndpointRef destination) override;
  MidiStatus send(MidiPortRef port, MidiEndpointRef destination, const MidiPacketList& packets) override;
  MidiStatus portDispose(MidiPortRef port) override;
  MidiStatus clientDispose(MidiClientRef client) override;
  MidiBackend backend() const override { return MidiBackend::jack; }
  std::optional<bool> serviceAnswers() const override;

private:
  struct Endpoint {
    MidiEndpointRef ref;
    const jack_port_t* port;
    std::string fullName;
    bool isSource;
  };

  bool usable() const;
  std::vector<MidiEndpointRef> refresh(bool sources);
  MidiEndpointRef refFor(const jack_port_t* port, const std::string& fullName, bool isSource);
  std::optional<Endpoint> endpoint(MidiEndpointRef ref) const;
  MidiStatus checkDestination(MidiPortRef port, MidiEndpointRef destination) const;
  // What a route of the output port to `destination` needs, read from the
  // graph: whether it is there, and the port's other connections, which it
  // ends.
  struct Route {
    std::string destination;
    bool there = false;
    std::vector<std::string> others;
  };
  // Null without an output port.
  std::optional<Route> planRoute(const std::string& destination);
  // Asks for the planned route, without waiting for it to be in the graph.
  bool takeRoute(const Route& route);
  // Asks for the output port's connection to `destination` alone, without
  // waiting for it to be in the graph.
  bool startRoute(const std::string& destination);
  // The same, once the connection is in the graph.
  bool routeTo(const std::string& destination);

  std::unique_ptr<JackMidiClient> openClient(const std::string& name);
  void onPortRegistration(jack_client_t* client, jack_port_t* port, bool registered);
  void onPortConnect(jack_client_t* client, jack_port_t* a, jack_port_t* b);
  // Removes the connection of `other` to the input unless it is a source
  // connected here.
  void refuseUnlessConnectedHere(const std::string& other);
  void onEvent(int slot, std::span<const std::uint8_t> bytes);
  void onShutdown();
  void closeDeadClient();
  void lookForServer();
  void reconnect();

  std::unique_ptr<JackMidiClient> jack_;
  // What reconnect() opens again.
  std::string clientName_;
  std::optional<std::string> inputName_;
  std::optional<std::string> outputName_;
  Timer reconnectTimer_;
  // Tasks posted from JACK's threads run only while this lives.
  std::shared_ptr<JackMidiSystem*> self_ = std::make_shared<JackMidiSystem*>(this);
  MidiClientRef client_ = 0;
  MidiPortRef inputPort_ = 0;
  MidiPortRef outputPort_ = 0;
  std::atomic<int> inputSlot_{-1};  // read by onEvent()
  int outputSlot_ = -1;
  MidiEndpointLists lists_;
  // The destination whose route waits for the input's connection to be
  // asked for (portConnectDestination); the loop's alone.
  std::string pendingRoute_;

  // Shared with JACK's notification thread. The connections are by
  // endpoint reference, and change with endpoints_ under the one lock,
  // which is never held across a call out, so a read callback on the loop
  // never meets it held.
  mutable std::mutex mutex_;
  MidiObjectRef nextRef_ = 1;
  std::vector<Endpoint> endpoints_;
  MidiConnectionTable connections_;

  MidiNotificationPoster notifications_;
  MidiReadGate read_;
};

}  // namespace mix
