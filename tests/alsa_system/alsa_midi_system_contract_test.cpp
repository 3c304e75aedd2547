// The MIDI layer's contract on a real ALSA sequencer, with a second
// sequencer client of the test's own as the peer.

#include <alsa/asoundlib.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "alsa_system/sequencer_listing.h"
#include "midi_plugin/midi_system_contract.h"
#include "plugins/device_link/system/alsa/alsa_midi_system.h"
#include "plugins/device_link/system/alsa/alsa_sequencer.h"

namespace mix::test {
namespace {

constexpr unsigned peerType = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION;

class AlsaEnvironment {
public:
  static constexpr const char* name = "Alsa";
  // This program exists to run on a sequencer; without one it has failed.
  static constexpr bool requiredEverywhere = true;
  static constexpr bool mergesSources = false;
  static constexpr bool sendNeedsConnection = true;
  static constexpr bool tracksDestinationConnections = true;

  std::optional<std::string> unavailable() {
    if (!AlsaSequencer::available()) return "the ALSA sequencer does not open (is /dev/snd/seq there?)";
    peer_ = AlsaSequencer::open(peerModel, [this](const AlsaSequencer::Input& in) {
      if (in.kind != AlsaSequencer::Input::Kind::data) return;
      std::lock_guard lock(mutex_);
      for (std::size_t i = 0; i < ports_.size(); ++i) {
        if (ports_[i].number == in.port && !ports_[i].isSource) received_[static_cast<PeerPort>(i)].push_back(in.bytes);
      }
    });
    if (!peer_) return "the peer's sequencer client did not open";
    return std::nullopt;
  }
  std::shared_ptr<MidiSystem> system() { return std::make_shared<AlsaMidiSystem>(); }

  PeerPort addSource(const std::string& portName) { return add(portName, true); }
  PeerPort addDestination(const std::string& portName) { return add(portName, false); }

  bool send(PeerPort source, const Bytes& bytes) { return peer_->sendToSubscribers(numberOf(source), bytes); }
  std::vector<Bytes> received(PeerPort destination) {
    std::lock_guard lock(mutex_);
    return received_[destination];
  }
  bool remove(PeerPort port) {
    int number = numberOf(port);
    if (number < 0) return false;
    return snd_seq_delete_port(peer_->handle(), number) == 0;
  }
  // Back at the very address it had, as a card's port after a reset.
  bool restore(PeerPort port) {
    Port p;
    {
      std::lock_guard lock(mutex_);
      p = ports_[port];
    }
    return create(p.name, p.isSource, p.number) == p.number;
  }
  bool patchIntoApp(PeerPort source) {
    auto app = findSequencerPort(appClientName, appInputPortName);
    if (!app) return false;
    return snd_seq_connect_to(peer_->handle(), numberOf(source), app->client, app->port) == 0;
  }
  // Nothing to wait for: the kernel hands a direct event to every receiver
  // within the send, and each client reads its events in order.
  void settle() {}

private:
  struct Port {
    std::string name;
    bool isSource = false;
    int number = -1;
  };

  PeerPort add(const std::string& portName, bool isSource) {
    int number = create(portName, isSource, -1);
    if (number < 0) return -1;
    std::lock_guard lock(mutex_);
    ports_.push_back({portName, isSource, number});
    return static_cast<PeerPort>(ports_.size() - 1);
  }
  // The new port's number, or a negative error.
  int create(const std::string& portName, bool isSource, int number) {
    snd_seq_port_info_t* info;
    snd_seq_port_info_alloca(&info);
    snd_seq_port_info_set_name(info, portName.c_str());
    snd_seq_port_info_set_capability(info, isSource ? SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ
                                                    : SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE);
    snd_seq_port_info_set_type(info, peerType);
    if (number >= 0) {
      snd_seq_port_info_set_port(info, number);
      snd_seq_port_info_set_port_specified(info, 1);
    }
    int result = snd_seq_create_port(peer_->handle(), info);
    return result < 0 ? result : snd_seq_port_info_get_port(info);
  }
  int numberOf(PeerPort port) {
    std::lock_guard lock(mutex_);
    return ports_[port].number;
  }

  std::mutex mutex_;
  std::vector<Port> ports_;
  std::map<PeerPort, std::vector<Bytes>> received_;
  // Last: its receive thread stops before the members it uses go away.
  std::unique_ptr<AlsaSequencer> peer_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Sequencer, MidiSystemContractTest, ::testing::Types<AlsaEnvironment>,
                               ContractEnvironmentName);

}  // namespace
}  // namespace mix::test
