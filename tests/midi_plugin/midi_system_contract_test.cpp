// The MIDI layer's contract on the services this machine always has: the
// one in memory, and JACK on a private server. The ALSA sequencer's run is
// in alsa_system_tests.

#include <jack/jack.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "midi_plugin/midi_system_contract.h"
#include "midi_plugin/private_jack_server.h"
#include "support/midi/in_memory_midi_system.h"
#include "plugins/device_link/system/jack/jack_midi_client.h"
#include "plugins/device_link/system/jack/jack_midi_system.h"

namespace mix::test {
namespace {

using namespace std::chrono_literals;

// The peer is the test itself, adding endpoints to the system and playing
// what the service would tell the client about them.
class InMemoryEnvironment {
public:
  static constexpr const char* name = "InMemory";
  static constexpr bool requiredEverywhere = false;
  static constexpr bool mergesSources = false;
  static constexpr bool sendNeedsConnection = false;
  static constexpr bool tracksDestinationConnections = true;

  // Nothing has to be started for a system held in memory, so this environment can run everywhere.
  std::optional<std::string> unavailable() { return std::nullopt; }
  std::shared_ptr<MidiSystem> system() { return system_; }

  PeerPort addSource(const std::string& portName) { return add(portName, true); }
  PeerPort addDestination(const std::string& portName) { return add(portName, false); }

  bool send(PeerPort source, const Bytes& bytes) {
    // A removed port keeps its entry with ref 0, so sending from it reports failure and delivers
    // nothing.
    if (ports_[source].ref == 0) return false;
    system_->deliverFrom(ports_[source].ref, MidiPacketList::single(bytes));
    return true;
  }
  // Filters the system's log of sends afresh on each call, joining the packets of matching sends
  // in order. The match is on the ref the port has now, so packets logged under an earlier,
  // different ref are left out.
  std::vector<Bytes> received(PeerPort destination) {
    std::vector<Bytes> all;
    for (const auto& sent : system_->sends()) {
      if (sent.destination != ports_[destination].ref) continue;
      all.insert(all.end(), sent.packets.begin(), sent.packets.end());
    }
    return all;
  }
  bool remove(PeerPort port) {
    system_->removeEndpoint(ports_[port].ref);
    ports_[port].ref = 0;
    // Told last, so that a client that looks again on hearing this finds the endpoint already
    // gone.
    system_->notify(MidiNotificationId::objectRemoved);
    return true;
  }
  // Serves the first add as well as a return after remove(). The handle stays the same while the
  // system assigns the ref anew, and the stored name and direction make the endpoint come back as
  // it was.
  bool restore(PeerPort port) {
    auto& p = ports_[port];
    p.ref = p.isSource ? system_->addSource(peerModel, p.name) : system_->addDestination(peerModel, p.name);
    system_->notify(MidiNotificationId::objectAdded);
    return true;
  }
  // Nothing in memory connects but the app.
  bool patchIntoApp(PeerPort) { return true; }
  // received() reads the log of sends directly, so there is no cycle to wait for.
  void settle() {}

private:
  struct Port {
    std::string name;
    bool isSource;
    MidiEndpointRef ref;
  };

  // The handle is the index into ports_, 0 for the first port and 1 for the second. Entries are
  // never erased, so handles stay valid after a removal.
  PeerPort add(const std::string& portName, bool isSource) {
    ports_.push_back({portName, isSource, 0});
    restore(static_cast<PeerPort>(ports_.size() - 1));
    return static_cast<PeerPort>(ports_.size() - 1);
  }

  std::shared_ptr<InMemoryMidiSystem> system_ = std::make_shared<InMemoryMidiSystem>();
  std::vector<Port> ports_;
};

// A private JACK server and a second JACK client with the peer's ports.
class JackEnvironment {
public:
  static constexpr const char* name = "Jack";
  static constexpr bool requiredEverywhere = false;
  // patchIntoApp() looks up the same app input name whatever the source, so several sources can
  // end up in one stream.
  static constexpr bool mergesSources = true;
  static constexpr bool sendNeedsConnection = false;
  static constexpr bool tracksDestinationConnections = false;

  // Also the set-up step: peer_ is null until this has returned nullopt, and the port methods
  // below use it unchecked.
  std::optional<std::string> unavailable() {
    if (!server_.running()) return "jackd did not start: " + server_.failure();
    JackMidiClient::Handlers handlers;
    handlers.onEvent = [this](int slot, std::span<const std::uint8_t> bytes) {
      // The test reads received_ while events may still be arriving, so both sides take the mutex.
      std::lock_guard lock(mutex_);
      for (std::size_t i = 0; i < ports_.size(); ++i) {
        // An event whose slot no port holds is dropped, such as one that arrives before restore()
        // has stored the new slot.
        if (ports_[i].slot == slot) received_[static_cast<PeerPort>(i)].emplace_back(bytes.begin(), bytes.end());
      }
    };
    peer_ = JackMidiClient::open(peerModel, true, std::move(handlers));
    if (!peer_) return "the peer's JACK client did not open";
    return std::nullopt;
  }
  // Each call makes a new system, unlike the in-memory environment, which hands out the one it
  // also drives.
  std::shared_ptr<MidiSystem> system() { return std::make_shared<JackMidiSystem>(); }

  PeerPort addSource(const std::string& portName) { return add(portName, true); }
  PeerPort addDestination(const std::string& portName) { return add(portName, false); }

  bool send(PeerPort source, const Bytes& bytes) {
    // Events written before a new connection is in the graph would be lost.
    if (!peer_->waitCycles(2, 5s)) return false;
    return peer_->write(slotOf(source), bytes);
  }
  std::vector<Bytes> received(PeerPort destination) {
    std::lock_guard lock(mutex_);
    return received_[destination];
  }
  bool remove(PeerPort port) {
    int slot = slotOf(port);
    if (slot < 0) return false;
    peer_->removePort(slot);
    std::lock_guard lock(mutex_);
    ports_[port].slot = -1;
    return true;
  }
  bool restore(PeerPort port) {
    std::string portName;
    bool isSource;
    {
      std::lock_guard lock(mutex_);
      portName = ports_[port].name;
      isSource = ports_[port].isSource;
    }
    int slot = peer_->addPort(portName, !isSource);
    std::lock_guard lock(mutex_);
    ports_[port].slot = slot;
    return slot >= 0;
  }
  bool patchIntoApp(PeerPort source) {
    jack_client_t* c = peer_->handle();
    std::string pattern = std::string(":") + appInputPortName + "$";
    const char** found = jack_get_ports(c, pattern.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
    if (!found) return false;
    std::string appInput = found[0];
    jack_free(found);
    std::string own = peer_->portName(slotOf(source));
    int result = jack_connect(c, own.c_str(), appInput.c_str());
    if (result != 0 && result != EEXIST) return false;
    // The app's layer removes the connection as soon as it is announced;
    // until then what the source sends is merged in.
    return peer_->waitCycles(2, 5s);
  }
  // Both clients run in the same cycles: after a few, every event written
  // before has been read by whoever is connected.
  void settle() { peer_->waitCycles(3, 5s); }

private:
  struct Port {
    std::string name;
    bool isSource;
    int slot;
  };

  PeerPort add(const std::string& portName, bool isSource) {
    PeerPort id;
    {
      std::lock_guard lock(mutex_);
      ports_.push_back({portName, isSource, -1});
      id = static_cast<PeerPort>(ports_.size() - 1);
    }
    // On failure the entry stays in ports_, so the indexes given to other ports do not shift.
    return restore(id) ? id : -1;
  }
  int slotOf(PeerPort port) {
    std::lock_guard lock(mutex_);
    return ports_[port].slot;
  }

  // Declared before peer_, so the server is up before the peer opens and is destroyed after it.
  PrivateJackServer server_;
  std::mutex mutex_;
  std::vector<Port> ports_;
  // Keyed by handle rather than slot, so what a port received is kept when it is removed and
  // restored under another slot.
  std::map<PeerPort, std::vector<Bytes>> received_;
  // Last: its threads stop before the members they use go away.
  std::unique_ptr<JackMidiClient> peer_;
};

using HostEnvironments = ::testing::Types<InMemoryEnvironment, JackEnvironment>;
INSTANTIATE_TYPED_TEST_SUITE_P(Host, MidiSystemContractTest, HostEnvironments, ContractEnvironmentName);

}  // namespace
}  // namespace mix::test
