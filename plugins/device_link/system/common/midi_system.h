#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "plugins/device_link/system/common/midi_packet_list.h"
#include "plugins/device_link/system/common/midi_status.h"

namespace mix {

// References to the objects of the system MIDI service. 0 is never a valid
// object.
using MidiObjectRef = std::uint32_t;
using MidiClientRef = MidiObjectRef;
using MidiPortRef = MidiObjectRef;
using MidiEndpointRef = MidiObjectRef;

// The cell that a connect hands to the system and that the system hands
// back with every packet list from that source. Shared ownership keeps it
// alive for as long as the connection, and for any packet list still being
// delivered after a disconnect.
using MidiConnectionRef = std::shared_ptr<const std::uint32_t>;

enum class MidiProperty { model, name };

// The system MIDI services a layer can sit on.
enum class MidiBackend { alsa, jack, none };

// What changed in the MIDI setup.
enum class MidiNotificationId : std::int32_t {
  setupChanged = 1,
  objectAdded = 2,
  objectRemoved = 3,
  propertyChanged = 4,
  thruConnectionsChanged = 5,
  serialPortOwnerChanged = 6,
  ioError = 7,
  // Received data was dropped before it could be handed on: the service's
  // queue for the program overflowed.
  inputLost = 8,
};

struct MidiSetupNotification {
  MidiNotificationId messageID = MidiNotificationId::setupChanged;
  // With inputLost: how many packets, where the service can tell (JACK);
  // 0 where it cannot (the ALSA kernel says only that it dropped some).
  std::uint64_t lostPackets = 0;
};

// Runs on the event loop (Scheduler::current()).
using MidiNotifyCallback = std::function<void(const MidiSetupNotification&)>;
// Runs on the system's receiving thread, once per packet list, with the
// connection reference of the source the data came from. A system that
// tells its sources apart delivers only data from sources connected through
// portConnectSource; one that merges them into its input (JACK) hands a
// null reference where it cannot say which source sent.
// That thread is ALSA's receive thread; on JACK it is the event loop the
// system was made on, as a task of its own (never inside another call to
// the system).
using MidiReadCallback = std::function<void(const MidiPacketList& packets, const MidiConnectionRef& connRef)>;

// The system MIDI service as the device manager uses it: one client with an
// input and an output port, the lists of sources and destinations, two
// endpoint properties, connecting sources and destinations, and sending.
// Everything but the read callback is called and answered on the event loop
// thread.
//
// An endpoint's reference names one appearance of its port: a port that
// goes away and comes back (even at the same address) is a new endpoint
// with a new reference, and the old one is refused from then on.
//
// An implementation never calls a callback after the port or client it
// belongs to has been disposed, nor after its own destruction.
class MidiSystem {
public:
  virtual ~MidiSystem() = default;

  virtual MidiStatus clientCreate(const std::string& name, MidiNotifyCallback notify, MidiClientRef& client) = 0;
  virtual MidiStatus inputPortCreate(MidiClientRef client, const std::string& name, MidiReadCallback read,
                                     MidiPortRef& port) = 0;
  virtual MidiStatus outputPortCreate(MidiClientRef client, const std::string& name, MidiPortRef& port) = 0;

  // The lists are read as a count, then by index; an index at or past the
  // count gives 0.
  virtual std::size_t numberOfSources() = 0;
  virtual MidiEndpointRef source(std::size_t index) = 0;
  virtual std::size_t numberOfDestinations() = 0;
  virtual MidiEndpointRef destination(std::size_t index) = 0;

  virtual MidiStatus stringProperty(MidiObjectRef object, MidiProperty property, std::string& value) = 0;

  virtual MidiStatus portConnectSource(MidiPortRef port, MidiEndpointRef source, MidiConnectionRef connRef) = 0;
  virtual MidiStatus portDisconnectSource(MidiPortRef port, MidiEndpointRef source) = 0;

  // Makes the destination ready for sends from the output port. Where the
  // system needs that (ALSA: a card's port takes events only while it has a
  // subscriber), a send to a destination that is not connected is refused;
  // elsewhere connecting only checks the destination.
  virtual MidiStatus portConnectDestination(MidiPortRef port, MidiEndpointRef destination) = 0;
  virtual MidiStatus portDisconnectDestination(MidiPortRef port, MidiEndpointRef destination) = 0;

  virtual MidiStatus send(MidiPortRef port, MidiEndpointRef destination, const MidiPacketList& packets) = 0;

  virtual MidiStatus portDispose(MidiPortRef port) = 0;
  virtual MidiStatus clientDispose(MidiClientRef client) = 0;

  // The service this layer talks to right now, for diagnostics; a layer
  // that waits for one may change it.
  virtual MidiBackend backend() const { return MidiBackend::none; }

  // Whether the service of backend() answers, as the layer knows it from
  // its own client; none when the layer holds nothing to tell by. What
  // asks about the service asks this first rather than opening a client
  // of its own beside the layer's: a JACK client opened while the server
  // is gone makes libjack free the layer's.
  virtual std::optional<bool> serviceAnswers() const { return std::nullopt; }
};

}  // namespace mix
