#include "plugins/device_link/system/alsa/alsa_midi_system.h"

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

MidiConnectionTable::Key tableKeyOf(AlsaSequencer::Address address) {
  return static_cast<MidiConnectionTable::Key>(keyOf(address));
}

}  // namespace

AlsaMidiSystem::~AlsaMidiSystem() {
  // Stops the receive thread before the members it uses go away.
  seq_.reset();
}

MidiStatus AlsaMidiSystem::clientCreate(const std::string& name, MidiNotifyCallback notify, MidiClientRef& client) {
  if (seq_) return kMidiInvalidClient;
  notifications_.open(std::move(notify));
  seq_ = AlsaSequencer::open(name, [this](const AlsaSequencer::Input& input) { onInput(input); });
  if (!seq_) {
    notifications_.close();
    return kMidiServerStartErr;
  }
  ownClient_ = seq_->clientId();
  client_ = client = clientRef;
  return noErr;
}

MidiStatus AlsaMidiSystem::inputPortCreate(MidiClientRef client, const std::string& name, MidiReadCallback read,
                                           MidiPortRef& port) {
  if (!seq_ || client == 0 || client != client_) return kMidiInvalidClient;
  read_.open(std::move(read));
  int p = seq_->createInputPort(name);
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
  int p = seq_->createOutputPort(name);
  if (p < 0) return kMidiNotPermitted;
  outputPort_ = p;
  outputPortRef_ = port = portRefBase + static_cast<MidiPortRef>(p);
  return noErr;
}

std::vector<MidiEndpointRef> AlsaMidiSystem::list(AlsaSequencer::Direction direction) {
  std::vector<MidiEndpointRef> refs;
  if (!seq_) return refs;
  // Each port is given its reference as soon as the listing reads it, so
  // that an exit announced meanwhile is seen after it, not before.
  seq_->forEachPort(direction, [&](AlsaSequencer::Address address) { refs.push_back(refOfLive(address)); });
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
  return liveLocked(ref);
}

// Called with mutex_ held.
bool AlsaMidiSystem::liveLocked(MidiEndpointRef ref) const {
  auto it = known_.find(static_cast<int>(ref & 0xFFFF));
  return it != known_.end() && it->second.live && it->second.generation == generationOf(ref);
}

// Called with mutex_ held. The kernel drops the port's subscriptions with
// it; a port that comes back at the address starts unconnected.
void AlsaMidiSystem::forget(int key) {
  known_[key].live = false;
  sourceConnections_.disconnect(static_cast<MidiConnectionTable::Key>(key));
  destinationConnections_.erase(key);
}

std::size_t AlsaMidiSystem::numberOfSources() { return lists_.setSources(list(AlsaSequencer::Direction::readable)); }

MidiEndpointRef AlsaMidiSystem::source(std::size_t index) { return lists_.source(index); }

std::size_t AlsaMidiSystem::numberOfDestinations() {
  return lists_.setDestinations(list(AlsaSequencer::Direction::writable));
}

MidiEndpointRef AlsaMidiSystem::destination(std::size_t index) { return lists_.destination(index); }

MidiStatus AlsaMidiSystem::stringProperty(MidiObjectRef object, MidiProperty property, std::string& value) {
  if (!seq_) return kMidiObjectNotFound;
  auto address = resolve(object);
  if (!address) return kMidiObjectNotFound;
  // The model too is read only of a port that exists.
  auto portName = seq_->portName(*address);
  if (!portName) return kMidiObjectNotFound;
  if (property == MidiProperty::name) {
    value = *portName;
    return noErr;
  }
  auto clientName = seq_->clientName(address->client);
  if (!clientName) return kMidiObjectNotFound;
  value = *clientName;
  return noErr;
}

MidiStatus AlsaMidiSystem::portConnectSource(MidiPortRef port, MidiEndpointRef source, MidiConnectionRef connRef) {
  if (!seq_) return kMidiServerStartErr;
  if (port == 0 || port != inputPortRef_) return kMidiInvalidPort;
  auto address = resolve(source);
  if (!address) return kMidiUnknownEndpoint;
  if (beforeSubscribing_) beforeSubscribing_(source);
  if (!seq_->connectFrom(inputPort_, *address)) return kMidiNotPermitted;
  {
    std::lock_guard lock(mutex_);
    if (liveLocked(source)) {
      sourceConnections_.connect(tableKeyOf(*address), std::move(connRef));
      return noErr;
    }
  }
  // The port exited meanwhile. Its subscription went with it; but if it
  // came back before the subscription was made, the subscription holds the
  // new port, which the app did not ask for and knows nothing of (on a
  // card's port it would keep the device open), so it is undone here; in
  // the first case the undoing finds nothing.
  seq_->disconnectFrom(inputPort_, *address);
  return kMidiUnknownEndpoint;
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
    sourceConnections_.disconnect(tableKeyOf(*address));
  }
  return seq_->disconnectFrom(inputPort_, *address) ? noErr : kMidiNoConnection;
}

MidiStatus AlsaMidiSystem::portConnectDestination(MidiPortRef port, MidiEndpointRef destination) {
  if (!seq_) return kMidiServerStartErr;
  if (port == 0 || port != outputPortRef_) return kMidiInvalidPort;
  auto address = resolve(destination);
  if (!address) return kMidiUnknownEndpoint;
  if (beforeSubscribing_) beforeSubscribing_(destination);
  if (!seq_->connectTo(outputPort_, *address)) return kMidiNotPermitted;
  {
    std::lock_guard lock(mutex_);
    if (liveLocked(destination)) {
      destinationConnections_.insert(keyOf(*address));
      return noErr;
    }
  }
  // As for a source: a port that came back meanwhile is not kept.
  seq_->disconnectTo(outputPort_, *address);
  return kMidiUnknownEndpoint;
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
  return seq_->disconnectTo(outputPort_, *address) ? noErr : kMidiNoConnection;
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
    read_.close();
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
  notifications_.close();
  std::lock_guard lock(mutex_);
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
      notifications_.post(input.kind == Kind::portStart ? MidiNotificationId::objectAdded
                                                        : MidiNotificationId::objectRemoved);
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
      if (hadPorts) notifications_.post(MidiNotificationId::objectRemoved);
      return;
    }
    case Kind::overflow:
      // Whatever it was, some of it may have been the device's.
      notifications_.post(MidiNotificationId::inputLost);
      return;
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
    auto connected = sourceConnections_.find(tableKeyOf(input.address));
    if (!connected) return;
    connRef = std::move(*connected);
  }
  read_.deliver(MidiPacketList::single(input.bytes), connRef);
}

}  // namespace mix
