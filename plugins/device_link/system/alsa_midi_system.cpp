#include "plugins/device_link/system/alsa_midi_system.h"

#include <cerrno>

#include "runtime/scheduler.h"

namespace mix {

namespace {

// Endpoints are client × 256 + port, all below 0x10000; the client and the
// ports get references above that range so that no two objects share one.
constexpr MidiClientRef clientRef = 0x20000;
constexpr MidiPortRef portRefBase = 0x10000;
constexpr MidiEndpointRef endpointLimit = 0x10000;

constexpr unsigned sourceCaps = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
constexpr unsigned destinationCaps = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
constexpr unsigned ownPortType = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION;

AlsaSequencer::Address addressOf(MidiEndpointRef ref) {
  return {static_cast<int>(ref / 256), static_cast<int>(ref % 256)};
}

MidiEndpointRef refOf(AlsaSequencer::Address address) {
  return static_cast<MidiEndpointRef>(address.client * 256 + address.port);
}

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
  // Sends go directly to their destination; nobody subscribes to this port.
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
      refs.push_back(refOf({c, snd_seq_port_info_get_port(portInfo)}));
    }
  }
  return refs;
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
  if (!seq_ || object >= endpointLimit) return kMidiObjectNotFound;
  auto address = addressOf(object);
  snd_seq_port_info_t* portInfo;
  snd_seq_port_info_alloca(&portInfo);
  if (snd_seq_get_any_port_info(seq_->handle(), address.client, address.port, portInfo) < 0) {
    return kMidiObjectNotFound;
  }
  if (property == MidiProperty::name) {
    const char* n = snd_seq_port_info_get_name(portInfo);
    value = n ? n : "";
    return noErr;
  }
  snd_seq_client_info_t* clientInfo;
  snd_seq_client_info_alloca(&clientInfo);
  if (snd_seq_get_any_client_info(seq_->handle(), address.client, clientInfo) < 0) return kMidiObjectNotFound;
  const char* n = snd_seq_client_info_get_name(clientInfo);
  value = n ? n : "";
  return noErr;
}

MidiStatus AlsaMidiSystem::portConnectSource(MidiPortRef port, MidiEndpointRef source, MidiConnectionRef connRef) {
  if (!seq_) return kMidiServerStartErr;
  if (port == 0 || port != inputPortRef_) return kMidiInvalidPort;
  if (source == 0 || source >= endpointLimit) return kMidiUnknownEndpoint;
  auto address = addressOf(source);
  int result = snd_seq_connect_from(seq_->handle(), inputPort_, address.client, address.port);
  if (result != 0 && result != -EBUSY) return kMidiNotPermitted;
  std::lock_guard lock(mutex_);
  connections_[source] = std::move(connRef);
  return noErr;
}

MidiStatus AlsaMidiSystem::portDisconnectSource(MidiPortRef port, MidiEndpointRef source) {
  if (!seq_) return kMidiServerStartErr;
  if (port == 0 || port != inputPortRef_) return kMidiInvalidPort;
  if (source == 0 || source >= endpointLimit) return kMidiUnknownEndpoint;
  {
    std::lock_guard lock(mutex_);
    connections_.erase(source);
  }
  auto address = addressOf(source);
  return snd_seq_disconnect_from(seq_->handle(), inputPort_, address.client, address.port) == 0 ? noErr
                                                                                                : kMidiNoConnection;
}

MidiStatus AlsaMidiSystem::send(MidiPortRef port, MidiEndpointRef destination, const MidiPacketList& packets) {
  if (!seq_) return kMidiServerStartErr;
  if (port == 0 || port != outputPortRef_) return kMidiInvalidPort;
  if (destination == 0 || destination >= endpointLimit) return kMidiUnknownEndpoint;
  auto address = addressOf(destination);
  MidiPacket p = packets.first();
  for (std::uint32_t i = 0; i < packets.numPackets() && p.valid(); ++i, p = midiPacketNext(p)) {
    if (!seq_->sendTo(outputPort_, address, p.data())) return kMidiMessageSendErr;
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
    connections_.clear();
    return noErr;
  }
  if (port != 0 && port == outputPortRef_) {
    seq_->deletePort(outputPort_);
    outputPort_ = -1;
    outputPortRef_ = 0;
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
      post(input.kind == Kind::portStart ? MidiNotificationId::objectAdded : MidiNotificationId::objectRemoved);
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
    auto it = connections_.find(refOf(input.address));
    if (it != connections_.end()) connRef = it->second;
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
