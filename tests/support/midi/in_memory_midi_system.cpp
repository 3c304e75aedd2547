/*
 * Plays a MIDI system out of member tables: endpoints the test adds, the current client and its
 * two ports, and logs of calls. Endpoints, clients and ports draw their refs from a single counter
 * starting at 1, so no two share a number and 0 means none. The order is clientCreate, then the
 * ports, then connects; packets the test plays reach the client through the read gate. One mutex
 * guards the tables, and callbacks run with it released, so they may call back in.
 */
#include "support/midi/in_memory_midi_system.h"

#include <algorithm>

namespace mix::test {

MidiEndpointRef InMemoryMidiSystem::addSource(std::optional<std::string> model, std::optional<std::string> name) {
  return add(true, std::move(model), std::move(name));
}

MidiEndpointRef InMemoryMidiSystem::addDestination(std::optional<std::string> model,
                                                   std::optional<std::string> name) {
  return add(false, std::move(model), std::move(name));
}

MidiEndpointRef InMemoryMidiSystem::add(bool isSource, std::optional<std::string> model,
                                        std::optional<std::string> name) {
  std::lock_guard lock(mutex_);
  MidiEndpointRef ref = nextRef_++;
  endpoints_.push_back({ref, isSource, std::move(model), std::move(name)});
  return ref;
}

// Ends the endpoint's connection without logging a disconnect or sending a notification; a test
// that wants the client told calls notify itself.
void InMemoryMidiSystem::removeEndpoint(MidiEndpointRef endpoint) {
  std::lock_guard lock(mutex_);
  std::erase_if(endpoints_, [&](const Endpoint& e) { return e.ref == endpoint; });
  connected_.disconnect(endpoint);
  connectedDestinations_.erase(endpoint);
}

// Needs mutex_ held by the caller, unlike list, which locks for itself; the mutex is not
// recursive. The pointer goes into endpoints_ and holds only until that vector changes.
const InMemoryMidiSystem::Endpoint* InMemoryMidiSystem::find(MidiEndpointRef ref, bool isSource) const {
  for (const auto& e : endpoints_) {
    if (e.ref == ref && e.isSource == isSource) return &e;
  }
  return nullptr;
}

std::vector<MidiEndpointRef> InMemoryMidiSystem::list(bool sources) const {
  std::lock_guard lock(mutex_);
  std::vector<MidiEndpointRef> refs;
  for (const auto& e : endpoints_) {
    if (e.isSource == sources) refs.push_back(e.ref);
  }
  return refs;
}

void InMemoryMidiSystem::deliver(const MidiPacketList& packets, const MidiConnectionRef& connRef) {
  read_.deliver(packets, connRef);
}

void InMemoryMidiSystem::deliverFrom(MidiEndpointRef source, const MidiPacketList& packets) {
  auto connRef = connectionOf(source);
  if (connRef) deliver(packets, connRef);
}

void InMemoryMidiSystem::notify(MidiNotificationId id, std::uint64_t lostPackets) {
  MidiNotifyCallback notify;
  {
    std::lock_guard lock(mutex_);
    // Copied out and called unlocked, because a client that lists endpoints from its callback
    // takes mutex_ again. It is empty before clientCreate and after clientDispose, and then
    // nothing is sent.
    notify = notify_;
  }
  if (notify) notify(MidiSetupNotification{id, lostPackets});
}

// The log getters return copies, so a test can walk one while another thread adds calls. The
// connect, disconnect and send logs include calls that were answered with an error.
std::vector<InMemoryMidiSystem::Connection> InMemoryMidiSystem::connects() const {
  std::lock_guard lock(mutex_);
  return connects_;
}

std::vector<InMemoryMidiSystem::Connection> InMemoryMidiSystem::disconnects() const {
  std::lock_guard lock(mutex_);
  return disconnects_;
}

std::vector<InMemoryMidiSystem::DestinationConnection> InMemoryMidiSystem::destinationConnects() const {
  std::lock_guard lock(mutex_);
  return destinationConnects_;
}

std::vector<InMemoryMidiSystem::DestinationConnection> InMemoryMidiSystem::destinationDisconnects() const {
  std::lock_guard lock(mutex_);
  return destinationDisconnects_;
}

bool InMemoryMidiSystem::destinationConnected(MidiEndpointRef destination) const {
  std::lock_guard lock(mutex_);
  return connectedDestinations_.contains(destination);
}

std::vector<InMemoryMidiSystem::Sent> InMemoryMidiSystem::sends() const {
  std::lock_guard lock(mutex_);
  return sends_;
}

std::vector<MidiPortRef> InMemoryMidiSystem::disposedPorts() const {
  std::lock_guard lock(mutex_);
  return disposedPorts_;
}

bool InMemoryMidiSystem::clientDisposed() const {
  std::lock_guard lock(mutex_);
  return clientDisposed_;
}

std::optional<std::string> InMemoryMidiSystem::clientName() const {
  std::lock_guard lock(mutex_);
  return clientName_;
}

std::optional<std::string> InMemoryMidiSystem::portName(MidiPortRef port) const {
  std::lock_guard lock(mutex_);
  auto it = portNames_.find(port);
  if (it == portNames_.end()) return std::nullopt;
  return it->second;
}

MidiConnectionRef InMemoryMidiSystem::connectionOf(MidiEndpointRef source) const {
  std::lock_guard lock(mutex_);
  return connected_.find(source).value_or(nullptr);
}

MidiStatus InMemoryMidiSystem::clientCreate(const std::string& name, MidiNotifyCallback notify,
                                            MidiClientRef& client) {
  std::lock_guard lock(mutex_);
  // A scripted failure stays in force until the test sets it back to noErr, and it leaves the
  // caller's ref and the stored client untouched.
  if (failures_.clientCreate != noErr) return failures_.clientCreate;
  client_ = client = nextRef_++;
  clientName_ = name;
  notify_ = std::move(notify);
  return noErr;
}

MidiStatus InMemoryMidiSystem::inputPortCreate(MidiClientRef client, const std::string& name,
                                               MidiReadCallback read, MidiPortRef& port) {
  {
    std::lock_guard lock(mutex_);
    if (failures_.inputPortCreate != noErr) return failures_.inputPortCreate;
    // client_ is 0 before creation and after disposal, so without the test for 0 a zero ref would
    // match it.
    if (client == 0 || client != client_) return kMidiInvalidClient;
    inputPort_ = port = nextRef_++;
    portNames_[port] = name;
  }
  read_.open(std::move(read));
  return noErr;
}

MidiStatus InMemoryMidiSystem::outputPortCreate(MidiClientRef client, const std::string& name, MidiPortRef& port) {
  std::lock_guard lock(mutex_);
  if (failures_.outputPortCreate != noErr) return failures_.outputPortCreate;
  if (client == 0 || client != client_) return kMidiInvalidClient;
  outputPort_ = port = nextRef_++;
  portNames_[port] = name;
  return noErr;
}

std::size_t InMemoryMidiSystem::numberOfSources() { return list(true).size(); }

// Indexes count through the current sources in the order added, so removing one shifts those
// behind it. An index past the end, as after a removal since numberOfSources, gives 0.
MidiEndpointRef InMemoryMidiSystem::source(std::size_t index) {
  auto refs = list(true);
  return index < refs.size() ? refs[index] : 0;
}

std::size_t InMemoryMidiSystem::numberOfDestinations() { return list(false).size(); }

MidiEndpointRef InMemoryMidiSystem::destination(std::size_t index) {
  auto refs = list(false);
  return index < refs.size() ? refs[index] : 0;
}

// Leaves value untouched on failure. A port or client ref is not found here, while an endpoint
// added without the property gives kMidiUnknownProperty.
MidiStatus InMemoryMidiSystem::stringProperty(MidiObjectRef object, MidiProperty property, std::string& value) {
  std::lock_guard lock(mutex_);
  for (const auto& e : endpoints_) {
    if (e.ref != object) continue;
    const auto& text = property == MidiProperty::model ? e.model : e.name;
    if (!text) return kMidiUnknownProperty;
    value = *text;
    return noErr;
  }
  return kMidiObjectNotFound;
}

MidiStatus InMemoryMidiSystem::portConnectSource(MidiPortRef port, MidiEndpointRef source,
                                                 MidiConnectionRef connRef) {
  std::lock_guard lock(mutex_);
  // Logged before the checks, so refused attempts show too. With a source as 1, a destination as
  // 2, the client as 3 and the input port as 4, connecting port 4 to 2 is logged and answers
  // kMidiUnknownEndpoint.
  connects_.push_back({port, source});
  if (failures_.connect != noErr) return failures_.connect;
  if (port == 0 || port != inputPort_) return kMidiInvalidPort;
  if (!find(source, true)) return kMidiUnknownEndpoint;
  connected_.connect(source, std::move(connRef));
  return noErr;
}

MidiStatus InMemoryMidiSystem::portDisconnectSource(MidiPortRef port, MidiEndpointRef source) {
  std::lock_guard lock(mutex_);
  disconnects_.push_back({port, source});
  // A scripted failure returns before the table changes, so the source stays connected and
  // deliverFrom still delivers for it.
  if (failures_.disconnect != noErr) return failures_.disconnect;
  if (port == 0 || port != inputPort_) return kMidiInvalidPort;
  if (!connected_.disconnect(source)) return kMidiNoConnection;
  return noErr;
}

MidiStatus InMemoryMidiSystem::portConnectDestination(MidiPortRef port, MidiEndpointRef destination) {
  std::lock_guard lock(mutex_);
  destinationConnects_.push_back({port, destination});
  if (failures_.connectDestination != noErr) return failures_.connectDestination;
  if (port == 0 || port != outputPort_) return kMidiInvalidPort;
  if (!find(destination, false)) return kMidiUnknownEndpoint;
  // This is a set, so a second connect also answers noErr and one disconnect ends both.
  connectedDestinations_.insert(destination);
  return noErr;
}

MidiStatus InMemoryMidiSystem::portDisconnectDestination(MidiPortRef port, MidiEndpointRef destination) {
  std::lock_guard lock(mutex_);
  destinationDisconnects_.push_back({port, destination});
  if (failures_.disconnectDestination != noErr) return failures_.disconnectDestination;
  if (port == 0 || port != outputPort_) return kMidiInvalidPort;
  if (connectedDestinations_.erase(destination) == 0) return kMidiNoConnection;
  return noErr;
}

MidiStatus InMemoryMidiSystem::send(MidiPortRef port, MidiEndpointRef destination, const MidiPacketList& packets) {
  Sent sent{port, destination, {}};
  MidiPacket p = packets.first();
  // Stops at the stated count or at the first packet that is not valid, whichever comes first. The
  // bytes are copied, as the log outlives the caller's list.
  for (std::uint32_t i = 0; i < packets.numPackets() && p.valid(); ++i, p = midiPacketNext(p)) {
    sent.packets.emplace_back(p.data().begin(), p.data().end());
  }
  std::lock_guard lock(mutex_);
  sends_.push_back(std::move(sent));
  if (failures_.send != noErr) return failures_.send;
  if (port == 0 || port != outputPort_) return kMidiInvalidPort;
  if (!find(destination, false)) return kMidiUnknownEndpoint;
  return noErr;
}

MidiStatus InMemoryMidiSystem::portDispose(MidiPortRef port) {
  bool input = false;
  {
    // Scoped so that mutex_ is free before the gate is closed: the read that close waits for may
    // itself need mutex_, and the two would wait on each other.
    std::lock_guard lock(mutex_);
    disposedPorts_.push_back(port);
    if (port != 0 && port == inputPort_) {
      inputPort_ = 0;
      input = true;
    } else if (port != 0 && port == outputPort_) {
      outputPort_ = 0;
      connectedDestinations_.clear();
    } else {
      return kMidiInvalidPort;
    }
  }
  // Waits for a delivery in progress, so that no read runs after this.
  if (input) read_.close();
  return noErr;
}

MidiStatus InMemoryMidiSystem::clientDispose(MidiClientRef client) {
  std::lock_guard lock(mutex_);
  if (client == 0 || client != client_) return kMidiInvalidClient;
  clientDisposed_ = true;
  // Later notify calls find no callback and do nothing. With client_ back at 0, creating a port or
  // disposing the client again answers kMidiInvalidClient.
  notify_ = nullptr;
  client_ = 0;
  return noErr;
}

}  // namespace mix::test
