#include "plugins/device_link/system/alsa_midi_system.h"

#include <cerrno>

#include "runtime/scheduling/scheduler.h"

namespace mix {

namespace {

// Endpoint references carry a generation of 1 to maxGeneration above the
// client and port bytes, so every one of them is at or above 0x10000; the
// client and the ports of this layer sit in the one generation left over at
// the top, so that no two objects share a reference.
constexpr std::uint32_t maxGeneration = 0xFFFE;
constexpr std::uint32_t ownGeneration = 0xFFFF;
constexpr MidiClientRef clientRef = 0xFFFFFFFF;
constexpr MidiPortRef portRefBase = ownGeneration << 16;  // + the port number, below 256

constexpr unsigned sourceCaps = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
constexpr unsigned destinationCaps = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
constexpr unsigned ownPortType = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION;

int keyOf(AlsaSequencer::Address address) { return address.client << 8 | address.port; }

std::uint32_t generationOf(MidiEndpointRef ref) { return ref >> 16; }

bool isEndpointRef(MidiEndpointRef ref) {
  auto generation = generationOf(ref);
  return generation >= 1 && generation <= maxGeneration;
}

AlsaSequencer::Address addressOf(MidiEndpointRef ref) {
  return {static_cast<int>(ref >> 8 & 0xFF), static_cast<int>(ref & 0xFF)};
}

MidiEndpointRef refOf(std::uint32_t generation, AlsaSequencer::Address address) {
  return generation << 16 | static_cast<MidiEndpointRef>(keyOf(address));
}

// The kernel answers -EBUSY to a subscription that exists already.
bool subscribed(int result) { return result == 0 || result == -EBUSY; }

}  // namespace

AlsaMidiSystem::~AlsaMidiSystem() {
  // Stops the receive thread before the members it uses go away.
  seq_.reset();
}

MidiStatus AlsaMidiSystem::clientCreate(const std::string& name, MidiNotifyCallback notify, MidiClientRef& client) {
  if (seq_) return kMidiInvalidClient;
  {
    std::lock_guard lock(mutex_);
    notify_ = std::make_shared<MidiNotifyCallback>(std::move(notify));
  }
  seq_ = AlsaSequencer::open(name, [this](const AlsaSequencer::Input& input) { onInput(input); });
  if (!seq_) {
    std::lock_guard lock(mutex_);
    notify_.reset();
    return kMidiServerStartErr;
  }
  ownClient_ = seq_->clientId();
  client_ = client = clientRef;
  return noErr;
}

MidiStatus AlsaMidiSystem::inputPortCreate(MidiClientRef client, const std::string& name, MidiReadCallback read,
                                           MidiPortRef& port) {
  if (!seq_ || client == 0 || client != client_) return kMidiInvalidClient;
  {
    std::lock_guard lock(readMutex_);
    read_ = std::move(read);
  }
  int p = seq_->createPort(name, SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE, ownPortType);
  if (p < 0) return kMidiNotPermitted;
  inputPort_ = p;
  // Setup notifications come from the announce port, which needs a port of
  // ours to deliver to; the input port is the one that receives anyway.
  seq_->subscribeAnnouncements(p);
  inputPortRef_ = port = portRefBase + static_cast<MidiPortRef>(p);
  return noErr;
}

MidiStatus AlsaMidiSystem::outputPortCreate(MidiClientRef client, const std::string& name, MidiPortRef& port) {
  if (!seq_ || client == 0 || client != client_) return kMidiInvalidClient;
  // This port subscribes to each connected destination itself; no other
  // program subscribes to it.
  int p = seq_->createPort(name, SND_SEQ_PORT_CAP_READ, ownPortType);
  if (p < 0) return kMidiNotPermitted;
  outputPort_ = p;
  outputPortRef_ = port = portRefBase + static_cast<MidiPortRef>(p);
  return noErr;
}

std::vector<MidiEndpointRef> AlsaMidiSystem::list(unsigned capabilities) {
  std::vector<MidiEndpointRef> refs;
  if (!seq_) return refs;
  snd_seq_t* seq = seq_->handle();
  snd_seq_client_info_t* clientInfo;
  snd_seq_port_info_t* portInfo;
  snd_seq_client_info_alloca(&clientInfo);
  snd_seq_port_info_alloca(&portInfo);
  snd_seq_client_info_set_client(clientInfo, -1);
  while (snd_seq_query_next_client(seq, clientInfo) >= 0) {
    int c = snd_seq_client_info_get_client(clientInfo);
    if (c == AlsaSequencer::systemClient || c == seq_->clientId()) continue;
    snd_seq_port_info_set_client(portInfo, c);
    snd_seq_port_info_set_port(portInfo, -1);
    while (snd_seq_query_next_port(seq, portInfo) >= 0) {
      if ((snd_seq_port_info_get_capability(portInfo) & capabilities) != capabilities) continue;
      refs.push_back(refOfLive({c, snd_seq_port_info_get_port(portInfo)}));
    }
  }
  return refs;
}

// A port found by a listing before its start announcement has been read is
// given its generation here; the announcement then finds it live and keeps
// it, as a port cannot start twice without exiting in between.
MidiEndpointRef AlsaMidiSystem::refOfLive(AlsaSequencer::Address address) {
  std::lock_guard lock(mutex_);
  Known& known = known_[keyOf(address)];
  if (!known.live) {
    known.generation = static_cast<std::uint16_t>(known.generation % maxGeneration + 1);
    known.live = true;
  }
  return refOf(known.generation, address);
}

// The address of a reference to a port that exists in the appearance the
// reference was given for; nothing for a stale or foreign reference.
std::optional<AlsaSequencer::Address> AlsaMidiSystem::resolve(MidiEndpointRef ref) const {
  if (!isEndpointRef(ref)) return std::nullopt;
  if (!stillLive(ref)) return std::nullopt;
  return addressOf(ref);
}

bool AlsaMidiSystem::stillLive(MidiEndpointRef ref) const {
  std::lock_guard lock(mutex_);
  auto it = known_.find(static_cast<int>(ref & 0xFFFF));
  return it != known_.end() && it->second.live && it->second.generation == generationOf(ref);
}

// Called with mutex_ held. The kernel drops the port's subscriptions with
// it; a port that comes back at the address starts unconnected.
void AlsaMidiSystem::forget(int key) {
  known_[key].live = false;
  sourceConnections_.erase(key);
  destinationConnections_.erase(key);
}

std::size_t AlsaMidiSystem::numberOfSources() {
  sources_ = list(sourceCaps);
  return sources_.size();
}

MidiEndpointRef AlsaMidiSystem::source(std::size_t index) {
  return index < sources_.size() ? sources_[index] : 0;
}

std::size_t AlsaMidiSystem::numberOfDestinations() {
  destinations_ = list(destinationCaps);
  return destinations_.size();
}

MidiEndpointRef AlsaMidiSystem::destination(std::size_t index) {
  return index < destinations_.size() ? destinations_[index] : 0;
}

MidiStatus AlsaMidiSystem::stringProperty(MidiObjectRef object, MidiProperty property, std::string& value) {
  if (!seq_) return kMidiObjectNotFound;
  auto address = resolve(object);
  if (!address) return kMidiObjectNotFound;
  snd_seq_port_info_t* portInfo;
  snd_seq_port_info_alloca(&portInfo);
  if (snd_seq_get_any_port_info(seq_->handle(), address->client, address->port, portInfo) < 0) {
    return kMidiObjectNotFound;
  }
  if (property == MidiProperty::name) {
    const char* n = snd_seq_port_info_get_name(portInfo);
    value = n ? n : "";
    return noErr;
  }
  snd_seq_client_info_t* clientInfo;
  snd_seq_client_info_alloca(&clientInfo);
  if (snd_seq_get_any_client_info(seq_->handle(), address->client, clientInfo) < 0) return kMidiObjectNotFound;
  const char* n = snd_seq_client_info_get_name(clientInfo);
  value = n ? n : "";
  return noErr;
}

MidiStatus AlsaMidiSystem::portConnectSource(MidiPortRef port, MidiEndpointRef source, MidiConnectionRef connRef) {
  if (!seq_) return kMidiServerStartErr;
  if (port == 0 || port != inputPortRef_) return kMidiInvalidPort;
  auto address = resolve(source);
  if (!address) return kMidiUnknownEndpoint;
  if (!subscribed(snd_seq_connect_from(seq_->handle(), inputPort_, address->client, address->port))) {
    return kMidiNotPermitted;
  }
  std::lock_guard lock(mutex_);
  // The port may have exited meanwhile; its subscription went with it.
  auto it = known_.find(keyOf(*address));
  if (it == known_.end() || !it->second.live || it->second.generation != generationOf(source)) {
    return kMidiUnknownEndpoint;
  }
  sourceConnections_[keyOf(*address)] = {source, std::move(connRef)};
  return noErr;
}

MidiStatus AlsaMidiSystem::portDisconnectSource(MidiPortRef port, MidiEndpointRef source) {
  if (!seq_) return kMidiServerStartErr;
  if (port == 0 || port != inputPortRef_) return kMidiInvalidPort;
  // A stale reference must not undo the connection of the port now at
  // its address.
  auto address = resolve(source);
  if (!address) return kMidiUnknownEndpoint;
  {
    std::lock_guard lock(mutex_);
    sourceConnections_.erase(keyOf(*address));
  }
  return snd_seq_disconnect_from(seq_->handle(), inputPort_, address->client, address->port) == 0
             ? noErr
             : kMidiNoConnection;
}

MidiStatus AlsaMidiSystem::portConnectDestination(MidiPortRef port, MidiEndpointRef destination) {
  if (!seq_) return kMidiServerStartErr;
  if (port == 0 || port != outputPortRef_) return kMidiInvalidPort;
  auto address = resolve(destination);
  if (!address) return kMidiUnknownEndpoint;
  if (!subscribed(snd_seq_connect_to(seq_->handle(), outputPort_, address->client, address->port))) {
    return kMidiNotPermitted;
  }
  std::lock_guard lock(mutex_);
  auto it = known_.find(keyOf(*address));
  if (it == known_.end() || !it->second.live || it->second.generation != generationOf(destination)) {
    return kMidiUnknownEndpoint;
  }
  destinationConnections_[keyOf(*address)] = destination;
  return noErr;
}

MidiStatus AlsaMidiSystem::portDisconnectDestination(MidiPortRef port, MidiEndpointRef destination) {
  if (!seq_) return kMidiServerStartErr;
  if (port == 0 || port != outputPortRef_) return kMidiInvalidPort;
  auto address = resolve(destination);
  if (!address) return kMidiUnknownEndpoint;
  {
    std::lock_guard lock(mutex_);
    if (destinationConnections_.erase(keyOf(*address)) == 0) return kMidiNoConnection;
  }
  return snd_seq_disconnect_to(seq_->handle(), outputPort_, address->client, address->port) == 0
             ? noErr
             : kMidiNoConnection;
}

// A send goes only to a connected destination. The subscription is what
// opens a card's port (without one, a serial card refuses the event and a
// virtual one drops it without a word); refusing every unconnected send
// keeps that loss from ever being silent, for user-space ports alike. The
// event itself is addressed to the destination, not to the output port's
// subscribers: with several destinations connected, it still reaches only
// the one it names.
MidiStatus AlsaMidiSystem::send(MidiPortRef port, MidiEndpointRef destination, const MidiPacketList& packets) {
  if (!seq_) return kMidiServerStartErr;
  if (port == 0 || port != outputPortRef_) return kMidiInvalidPort;
  auto address = resolve(destination);
  if (!address) return kMidiUnknownEndpoint;
  {
    std::lock_guard lock(mutex_);
    if (!destinationConnections_.contains(keyOf(*address))) return kMidiNoConnection;
  }
  MidiPacket p = packets.first();
  for (std::uint32_t i = 0; i < packets.numPackets() && p.valid(); ++i, p = midiPacketNext(p)) {
    if (!seq_->sendTo(outputPort_, *address, p.data())) return kMidiMessageSendErr;
  }
  return noErr;
}

MidiStatus AlsaMidiSystem::portDispose(MidiPortRef port) {
  if (!seq_) return kMidiInvalidPort;
  if (port != 0 && port == inputPortRef_) {
    {
      std::lock_guard lock(readMutex_);
      read_ = nullptr;
    }
    seq_->deletePort(inputPort_);
    inputPort_ = -1;
    inputPortRef_ = 0;
    std::lock_guard lock(mutex_);
    sourceConnections_.clear();
    return noErr;
  }
  if (port != 0 && port == outputPortRef_) {
    seq_->deletePort(outputPort_);
    outputPort_ = -1;
    outputPortRef_ = 0;
    std::lock_guard lock(mutex_);
    destinationConnections_.clear();
    return noErr;
  }
  return kMidiInvalidPort;
}

MidiStatus AlsaMidiSystem::clientDispose(MidiClientRef client) {
  if (client == 0 || client != client_) return kMidiInvalidClient;
  seq_.reset();
  client_ = 0;
  std::lock_guard lock(mutex_);
  notify_.reset();
  sourceConnections_.clear();
  destinationConnections_.clear();
  return noErr;
}

// Receive thread.
void AlsaMidiSystem::onInput(const AlsaSequencer::Input& input) {
  using Kind = AlsaSequencer::Input::Kind;
  switch (input.kind) {
    case Kind::portStart:
    case Kind::portExit:
      // Our own ports coming and going are no change of the setup outside.
      if (input.address.client == ownClient_) return;
      {
        std::lock_guard lock(mutex_);
        int key = keyOf(input.address);
        if (input.kind == Kind::portExit) {
          forget(key);
        } else if (Known& known = known_[key]; !known.live) {
          known.generation = static_cast<std::uint16_t>(known.generation % maxGeneration + 1);
          known.live = true;
        }
      }
      post(input.kind == Kind::portStart ? MidiNotificationId::objectAdded : MidiNotificationId::objectRemoved);
      return;
    case Kind::clientExit: {
      if (input.address.client == ownClient_) return;
      bool hadPorts = false;
      {
        std::lock_guard lock(mutex_);
        for (auto& [key, known] : known_) {
          if ((key >> 8) != input.address.client || !known.live) continue;
          forget(key);
          hadPorts = true;
        }
      }
      if (hadPorts) post(MidiNotificationId::objectRemoved);
      return;
    }
    case Kind::other:
      return;
    case Kind::data:
      break;
  }
  if (input.port != inputPort_) return;
  MidiConnectionRef connRef;
  {
    std::lock_guard lock(mutex_);
    // Another program (a patchbay) may subscribe any port to ours; what
    // the app did not connect is not the device's data.
    auto it = sourceConnections_.find(keyOf(input.address));
    if (it == sourceConnections_.end()) return;
    connRef = it->second.cell;
  }
  MidiPacketList packets = MidiPacketList::single(input.bytes);
  std::lock_guard lock(readMutex_);
  if (read_) read_(packets, connRef);
}

void AlsaMidiSystem::post(MidiNotificationId id) {
  std::weak_ptr<MidiNotifyCallback> weak;
  {
    std::lock_guard lock(mutex_);
    weak = notify_;
  }
  if (weak.expired()) return;
  Scheduler::current().post([weak, id] {
    if (auto notify = weak.lock()) (*notify)(MidiSetupNotification{id});
  });
}

}  // namespace mix
