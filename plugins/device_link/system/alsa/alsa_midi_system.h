#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "plugins/device_link/system/alsa/alsa_sequencer.h"
#include "plugins/device_link/system/common/midi_connection_table.h"
#include "plugins/device_link/system/common/midi_endpoint_lists.h"
#include "plugins/device_link/system/common/midi_notification_poster.h"
#include "plugins/device_link/system/common/midi_read_gate.h"
#include "plugins/device_link/system/common/midi_system.h"

namespace mix {

// The MIDI layer over the ALSA sequencer. Sources are the other clients'
// ports that can be read and subscribed, destinations those that can be
// written and subscribed; the system client and this client are left out.
// The model is the client's name, the name the port's. A port starting or
// exiting (or its client exiting) is an object added or removed.
//
// An endpoint's reference is generation << 16 | client << 8 | port, where
// the generation counts the appearances of that address: a card that resets
// comes back at the same address, and must not be taken for the pair the
// app still holds. Only data from connected sources is delivered, and sends
// go only to connected destinations (see send()).
class AlsaMidiSystem : public MidiSystem {
public:
  // Called in a connect, on the caller's thread, between the reference's
  // check and the subscription: the window in which the port can exit and
  // come back at its address. Tests put a reset of the device there.
  using BeforeSubscribing = std::function<void(MidiEndpointRef endpoint)>;

  AlsaMidiSystem() = default;
  explicit AlsaMidiSystem(BeforeSubscribing beforeSubscribing) : beforeSubscribing_(std::move(beforeSubscribing)) {}
  ~AlsaMidiSystem() override;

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
  MidiBackend backend() const override { return MidiBackend::alsa; }

private:
  // What the layer knows of one address (client << 8 | port).
  struct Known {
    std::uint16_t generation = 0;  // of the latest appearance
    bool live = false;
  };

  std::vector<MidiEndpointRef> list(AlsaSequencer::Direction direction);
  MidiEndpointRef refOfLive(AlsaSequencer::Address address);
  std::optional<AlsaSequencer::Address> resolve(MidiEndpointRef ref) const;
  bool stillLive(MidiEndpointRef ref) const;
  void forget(int key);
  bool liveLocked(MidiEndpointRef ref) const;
  void onInput(const AlsaSequencer::Input& input);

  BeforeSubscribing beforeSubscribing_;
  std::unique_ptr<AlsaSequencer> seq_;
  MidiClientRef client_ = 0;
  MidiPortRef inputPortRef_ = 0;
  MidiPortRef outputPortRef_ = 0;
  // Read on the receive thread.
  std::atomic<int> ownClient_{-1};
  std::atomic<int> inputPort_{-1};
  int outputPort_ = -1;
  MidiEndpointLists lists_;

  // Shared with the receive thread. The connections are by address, and
  // change with known_ under the one lock: a port exiting takes its
  // subscriptions along.
  mutable std::mutex mutex_;
  std::map<int, Known> known_;
  MidiConnectionTable sourceConnections_;
  std::set<int> destinationConnections_;

  MidiNotificationPoster notifications_;
  MidiReadGate read_;
};

}  // namespace mix
