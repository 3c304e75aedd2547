#include "plugins/device_link/system/jack/jack_midi_system.h"

#include <jack/jack.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include "plugins/device_link/system/common/midi_pacing.h"
#include "plugins/device_link/system/jack/jack_midi_client.h"
#include "runtime/debug_log.h"
#include "runtime/scheduling/scheduler.h"

namespace mix {

namespace {

using namespace std::chrono_literals;

// Short waits on the event loop when connections change: queued bytes must
// reach the old destination first, and a new connection must be in the
// graph the server runs before it counts, or the first bytes over it would
// be lost. Usually a period or two; the limits only matter on a server
// that has stalled.
constexpr auto drainLimit = 100ms;
constexpr auto connectLimit = 2000ms;

constexpr std::int64_t micros(Duration d) { return std::chrono::duration_cast<std::chrono::microseconds>(d).count(); }

// The client wakes the loop as the plug-in's queue takes what it receives:
// a stream about once a hold, an answer at once.
constexpr JackWakePacer::Timing loopPacing() {
  return {micros(MidiPacing::holdTime), micros(MidiPacing::streamGap), micros(MidiPacing::replyTime)};
}

bool connectedOrAlready(int result) { return result == 0 || result == EEXIST; }

// libjack answers from the graph that the server runs, which takes a new
// connection on at the start of a later cycle.
bool waitConnected(const JackMidiClient& jack, jack_port_t* own, const std::string& other) {
  auto until = std::chrono::steady_clock::now() + connectLimit;
  while (jack_port_connected_to(own, other.c_str()) <= 0) {
    if (!jack.alive() || std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

}  // namespace

JackMidiSystem::JackMidiSystem() = default;

JackMidiSystem::~JackMidiSystem() {
  // Stops every callback before the members they use go away.
  jack_.reset();
}

bool JackMidiSystem::usable() const { return jack_ && jack_->alive(); }

// From the client this layer holds, or, between a shutdown and the next
// server, from its absence: never from a client opened to ask.
std::optional<bool> JackMidiSystem::serviceAnswers() const { return usable(); }

std::unique_ptr<JackMidiClient> JackMidiSystem::openClient(const std::string& name) {
  JackMidiClient::Handlers handlers;
  handlers.onEvent = [this](int slot, std::span<const std::uint8_t> bytes) { onEvent(slot, bytes); };
  handlers.onPortRegistration = [this](jack_client_t* c, jack_port_id_t id, bool registered) {
    if (jack_port_t* p = jack_port_by_id(c, id)) onPortRegistration(c, p, registered);
  };
  handlers.onPortConnect = [this](jack_client_t* c, jack_port_id_t a, jack_port_id_t b, bool connected) {
    if (!connected) return;
    jack_port_t* pa = jack_port_by_id(c, a);
    jack_port_t* pb = jack_port_by_id(c, b);
    if (pa && pb) onPortConnect(c, pa, pb);
  };
  handlers.onShutdown = [this] { onShutdown(); };
  // The app hears of received events that gave way, and the plug-in's
  // line counts them with its own.
  handlers.onIncomingDropped = [this](std::uint64_t count) {
    notifications_.post(MidiNotificationId::inputLost, count);
  };
  // Received events are handed on by the loop itself, which the process
  // callback wakes: no thread of ours is woken in between.
  return JackMidiClient::open(name, false, std::move(handlers), {&Scheduler::current(), loopPacing()});
}

MidiStatus JackMidiSystem::clientCreate(const std::string& name, MidiNotifyCallback notify, MidiClientRef& client) {
  if (client_ != 0) return kMidiInvalidClient;
  notifications_.open(std::move(notify));
  // Not the exact name: a second instance of the program gets a numbered one.
  jack_ = openClient(name);
  if (!jack_) {
    notifications_.close();
    return kMidiServerStartErr;
  }
  clientName_ = name;
  {
    std::lock_guard lock(mutex_);
    client_ = client = nextRef_++;
  }
  // Every MIDI port gets its reference now, so that the removal of a port
  // never listed is still reported.
  refresh(true);
  refresh(false);
  return noErr;
}

MidiStatus JackMidiSystem::inputPortCreate(MidiClientRef client, const std::string& name, MidiReadCallback read,
                                           MidiPortRef& port) {
  if (!usable()) return kMidiServerStartErr;
  if (client == 0 || client != client_) return kMidiInvalidClient;
  read_.open(std::move(read));
  int slot = jack_->addPort(name, true);
  if (slot < 0) return kMidiNotPermitted;
  inputSlot_ = slot;
  inputName_ = name;
  std::lock_guard lock(mutex_);
  inputPort_ = port = nextRef_++;
  return noErr;
}

MidiStatus JackMidiSystem::outputPortCreate(MidiClientRef client, const std::string& name, MidiPortRef& port) {
  if (!usable()) return kMidiServerStartErr;
  if (client == 0 || client != client_) return kMidiInvalidClient;
  int slot = jack_->addPort(name, false);
  if (slot < 0) return kMidiNotPermitted;
  outputSlot_ = slot;
  outputName_ = name;
  std::lock_guard lock(mutex_);
  outputPort_ = port = nextRef_++;
  return noErr;
}

std::vector<MidiEndpointRef> JackMidiSystem::refresh(bool sources) {
  std::vector<MidiEndpointRef> refs;
  if (!usable()) return refs;
  jack_client_t* c = jack_->handle();
  const char** names =
      jack_get_ports(c, nullptr, JACK_DEFAULT_MIDI_TYPE, sources ? JackPortIsOutput : JackPortIsInput);
  if (!names) return refs;
  for (const char** n = names; *n; ++n) {
    jack_port_t* p = jack_port_by_name(c, *n);
    if (!p || jack_port_is_mine(c, p)) continue;
    refs.push_back(refFor(p, *n, sources));
  }
  jack_free(names);
  return refs;
}

MidiEndpointRef JackMidiSystem::refFor(const jack_port_t* port, const std::string& fullName, bool isSource) {
  std::lock_guard lock(mutex_);
  for (auto it = endpoints_.begin(); it != endpoints_.end(); ++it) {
    if (it->port != port) continue;
    if (it->fullName == fullName && it->isSource == isSource) return it->ref;
    // The same JACK port slot now holds another port.
    connections_.disconnect(it->ref);
    endpoints_.erase(it);
    break;
  }
  MidiEndpointRef ref = nextRef_++;
  endpoints_.push_back({ref, port, fullName, isSource});
  return ref;
}

std::optional<JackMidiSystem::Endpoint> JackMidiSystem::endpoint(MidiEndpointRef ref) const {
  std::lock_guard lock(mutex_);
  for (const auto& e : endpoints_) {
    if (e.ref == ref) return e;
  }
  return std::nullopt;
}

std::size_t JackMidiSystem::numberOfSources() { return lists_.setSources(refresh(true)); }

MidiEndpointRef JackMidiSystem::source(std::size_t index) { return lists_.source(index); }

std::size_t JackMidiSystem::numberOfDestinations() { return lists_.setDestinations(refresh(false)); }

MidiEndpointRef JackMidiSystem::destination(std::size_t index) { return lists_.destination(index); }

MidiStatus JackMidiSystem::stringProperty(MidiObjectRef object, MidiProperty property, std::string& value) {
  auto e = endpoint(object);
  if (!e) return kMidiObjectNotFound;
  auto colon = e->fullName.find(':');
  if (colon == std::string::npos) {
    value = property == MidiProperty::model ? "" : e->fullName;
  } else {
    value = property == MidiProperty::model ? e->fullName.substr(0, colon) : e->fullName.substr(colon + 1);
  }
  return noErr;
}

MidiStatus JackMidiSystem::portConnectSource(MidiPortRef port, MidiEndpointRef source, MidiConnectionRef connRef) {
  if (!usable()) return kMidiServerStartErr;
  if (port == 0 || port != inputPort_) return kMidiInvalidPort;
  auto e = endpoint(source);
  if (!e || !e->isSource) return kMidiUnknownEndpoint;
  std::string own = jack_->portName(inputSlot_);
  // The output's route, asked for after the input's (portConnectDestination).
  // What it needs is read from the graph before the input's connection is
  // asked for: libjack answers such a question while a change of the graph
  // is pending only after sleeping a period of the server's.
  std::optional<Route> route;
  if (!pendingRoute_.empty()) route = planRoute(pendingRoute_);
  if (!connectedOrAlready(jack_connect(jack_->handle(), e->fullName.c_str(), own.c_str()))) return kMidiNotPermitted;
  pendingRoute_.clear();
  if (route) takeRoute(*route);
  if (!waitConnected(*jack_, jack_->port(inputSlot_), e->fullName)) return kMidiNotPermitted;
  std::lock_guard lock(mutex_);
  for (const auto& known : endpoints_) {
    // A port that went away meanwhile keeps no cell.
    if (known.ref == source) connections_.connect(source, std::move(connRef));
  }
  return noErr;
}

MidiStatus JackMidiSystem::portDisconnectSource(MidiPortRef port, MidiEndpointRef source) {
  if (!usable()) return kMidiServerStartErr;
  if (port == 0 || port != inputPort_) return kMidiInvalidPort;
  auto e = endpoint(source);
  {
    std::lock_guard lock(mutex_);
    connections_.disconnect(source);
  }
  if (!e || !e->isSource) return kMidiUnknownEndpoint;
  std::string own = jack_->portName(inputSlot_);
  return jack_disconnect(jack_->handle(), e->fullName.c_str(), own.c_str()) == 0 ? noErr : kMidiNoConnection;
}

// Sends route the output port themselves (routeTo). Connecting a
// destination starts that route without waiting for it, so that the first
// send finds it in place rather than waiting a cycle or two of its own;
// but never before the input's connection. The connection made first
// decides the order in which the server runs the two clients of a pair
// connected both ways: with the interface's output to our input first, the
// interface runs before us in each cycle; the other way round our process
// thread is woken and then preempted every other cycle, and costs twice a
// bare client's. So while the input has no connection, the route waits for
// the input's to be asked for (portConnectSource) and starts right after
// it, in the same graph change. A route that could not be started is the
// send's to refuse, as before. The input's connections are the sources
// connected here: libjack answers a question about a port's connections
// while a change of the graph is pending (as just after the client's ports
// were registered) only after sleeping a period of the server's.
MidiStatus JackMidiSystem::portConnectDestination(MidiPortRef port, MidiEndpointRef destination) {
  const MidiStatus status = checkDestination(port, destination);
  if (status != noErr) return status;
  auto e = endpoint(destination);
  if (!e) return kMidiUnknownEndpoint;
  bool inputConnected = false;
  {
    std::lock_guard lock(mutex_);
    inputConnected = !connections_.empty();
  }
  if (inputConnected) {
    pendingRoute_.clear();
    startRoute(e->fullName);
  } else {
    pendingRoute_ = e->fullName;
  }
  return noErr;
}

// The route stays until a send names another destination.
MidiStatus JackMidiSystem::portDisconnectDestination(MidiPortRef port, MidiEndpointRef destination) {
  pendingRoute_.clear();
  return checkDestination(port, destination);
}

MidiStatus JackMidiSystem::checkDestination(MidiPortRef port, MidiEndpointRef destination) const {
  if (!usable()) return kMidiServerStartErr;
  if (port == 0 || port != outputPort_) return kMidiInvalidPort;
  auto e = endpoint(destination);
  return e && !e->isSource ? noErr : kMidiUnknownEndpoint;
}

// One output port serves every destination, and JACK hands a port's data to
// every port it is connected to; so the port is connected to exactly the
// destination of the current send. A connection asked for and not yet in
// the graph is not listed among the port's connections, and asked for
// again it answers EEXIST: a route started earlier is waited for here.
bool JackMidiSystem::startRoute(const std::string& destination) {
  const std::optional<Route> route = planRoute(destination);
  return route && takeRoute(*route);
}

std::optional<JackMidiSystem::Route> JackMidiSystem::planRoute(const std::string& destination) {
  jack_port_t* out = jack_->port(outputSlot_);
  if (!out) return std::nullopt;
  Route route;
  route.destination = destination;
  route.there = jack_port_connected_to(out, destination.c_str());
  if (route.there) return route;
  if (const char** connected = jack_port_get_all_connections(jack_->handle(), out)) {
    // The destination itself may have come into the graph since the
    // question above.
    for (const char** n = connected; *n; ++n)
      if (destination != *n) route.others.emplace_back(*n);
    jack_free(connected);
  }
  return route;
}

bool JackMidiSystem::takeRoute(const Route& route) {
  if (route.there) return true;
  jack_->waitUntilSent(drainLimit);
  jack_client_t* c = jack_->handle();
  std::string own = jack_->portName(outputSlot_);
  for (const std::string& other : route.others) jack_disconnect(c, own.c_str(), other.c_str());
  return connectedOrAlready(jack_connect(c, own.c_str(), route.destination.c_str()));
}

bool JackMidiSystem::routeTo(const std::string& destination) {
  pendingRoute_.clear();
  jack_port_t* out = jack_->port(outputSlot_);
  if (!out) return false;
  if (jack_port_connected_to(out, destination.c_str())) return true;
  return startRoute(destination) && waitConnected(*jack_, out, destination);
}

MidiStatus JackMidiSystem::send(MidiPortRef port, MidiEndpointRef destination, const MidiPacketList& packets) {
  if (!usable()) return kMidiServerStartErr;
  if (port == 0 || port != outputPort_) return kMidiInvalidPort;
  auto e = endpoint(destination);
  if (!e || e->isSource) return kMidiUnknownEndpoint;
  if (!routeTo(e->fullName)) return kMidiNotPermitted;
  // The port buffer's limit is known once a cycle has run with the port;
  // a send is refused against it at once rather than dropped later.
  if (jack_->eventLimit() == 0) jack_->waitCycles(2, connectLimit);
  MidiPacket p = packets.first();
  for (std::uint32_t i = 0; i < packets.numPackets() && p.valid(); ++i, p = midiPacketNext(p)) {
    if (!jack_->write(outputSlot_, p.data())) return kMidiMessageSendErr;
  }
  return noErr;
}

MidiStatus JackMidiSystem::portDispose(MidiPortRef port) {
  if (port != 0 && port == inputPort_) {
    read_.close();
    if (jack_) jack_->removePort(inputSlot_);
    inputSlot_ = -1;
    inputPort_ = 0;
    inputName_.reset();
    std::lock_guard lock(mutex_);
    connections_.clear();
    return noErr;
  }
  if (port != 0 && port == outputPort_) {
    if (jack_) jack_->removePort(outputSlot_);
    outputSlot_ = -1;
    outputPort_ = 0;
    outputName_.reset();
    return noErr;
  }
  return kMidiInvalidPort;
}

MidiStatus JackMidiSystem::clientDispose(MidiClientRef client) {
  if (client == 0 || client != client_) return kMidiInvalidClient;
  reconnectTimer_.cancel();
  jack_.reset();
  client_ = 0;
  notifications_.close();
  return noErr;
}

// JACK's notification thread.
void JackMidiSystem::onPortRegistration(jack_client_t* c, jack_port_t* p, bool registered) {
  if (registered) {
    if (jack_port_is_mine(c, p)) return;
    const char* type = jack_port_type(p);
    const char* fullName = jack_port_name(p);
    if (!type || !fullName || std::strcmp(type, JACK_DEFAULT_MIDI_TYPE) != 0) return;
    refFor(p, fullName, (jack_port_flags(p) & JackPortIsOutput) != 0);
    notifications_.post(MidiNotificationId::objectAdded);
    return;
  }
  // A port being unregistered no longer tells its type reliably; the table
  // knows every MIDI port of the other clients.
  bool known = false;
  {
    std::lock_guard lock(mutex_);
    for (auto it = endpoints_.begin(); it != endpoints_.end(); ++it) {
      if (it->port != p) continue;
      connections_.disconnect(it->ref);
      endpoints_.erase(it);
      known = true;
      break;
    }
  }
  if (known) notifications_.post(MidiNotificationId::objectRemoved);
}

// JACK's notification thread: a connection to one of our input ports (the
// program's input is the client's only one) from another client's port is
// looked at on the loop, after the connect that may have asked for it.
void JackMidiSystem::onPortConnect(jack_client_t* c, jack_port_t* a, jack_port_t* b) {
  const bool aIsInput = jack_port_is_mine(c, a) && (jack_port_flags(a) & JackPortIsInput) != 0;
  const bool bIsInput = jack_port_is_mine(c, b) && (jack_port_flags(b) & JackPortIsInput) != 0;
  if (aIsInput == bIsInput) return;
  const char* name = jack_port_name(aIsInput ? b : a);
  if (!name) return;
  Scheduler::current().post([weak = std::weak_ptr(self_), other = std::string(name)] {
    if (auto self = weak.lock()) (*self)->refuseUnlessConnectedHere(other);
  });
}

// The event loop.
void JackMidiSystem::refuseUnlessConnectedHere(const std::string& other) {
  if (!usable() || inputSlot_ < 0) return;
  {
    std::lock_guard lock(mutex_);
    for (const auto& e : endpoints_) {
      if (e.fullName == other && connections_.find(e.ref)) return;
    }
  }
  const std::string own = jack_->portName(inputSlot_);
  if (jack_disconnect(jack_->handle(), other.c_str(), own.c_str()) != 0) return;
  debugLog("Disconnected " + other + " from the program's input: only the KR-7 may feed it.");
}

// The event loop, from the client's wake.
void JackMidiSystem::onEvent(int slot, std::span<const std::uint8_t> bytes) {
  if (slot != inputSlot_) return;
  // JACK merges every connected source into the one input port: a packet
  // can be attributed only while exactly one source is connected.
  MidiConnectionRef connRef;
  {
    std::lock_guard lock(mutex_);
    connRef = connections_.sole();
  }
  read_.deliver(MidiPacketList::single(bytes), connRef);
}

// The event loop, from the client's wake.
void JackMidiSystem::onShutdown() {
  {
    std::lock_guard lock(mutex_);
    endpoints_.clear();
    connections_.clear();
  }
  // Every endpoint is gone with the server; a search now finds nothing.
  notifications_.post(MidiNotificationId::objectRemoved);
  // The dead client is closed in the loop's next task rather than in this
  // one, its own handler's; nothing in between opens a client (see
  // serviceAnswers()).
  Scheduler::current().post([weak = std::weak_ptr(self_)] {
    if (auto self = weak.lock()) {
      (*self)->closeDeadClient();
      (*self)->lookForServer();
    }
  });
}

// The event loop. libjack frees the clients of a server that has gone as
// soon as anything in the process opens another, and a close of one it
// freed crashes: the client goes at once, not with the next look.
void JackMidiSystem::closeDeadClient() {
  if (!jack_ || jack_->alive()) return;
  jack_.reset();
  inputSlot_ = -1;
  outputSlot_ = -1;
}

// The event loop, like everything below.
void JackMidiSystem::lookForServer() {
  if (client_ == 0) return;
  reconnectTimer_ = Timer(reconnectInterval, [this] { reconnect(); });
}

// Blocks the event loop only as long as jack_client_open takes to find no
// server, or to open the client on one that answers.
void JackMidiSystem::reconnect() {
  // The old client is closed on this thread; its callbacks are over.
  jack_.reset();
  jack_ = openClient(clientName_);
  bool ok = jack_ != nullptr;
  if (ok && inputName_) {
    int slot = jack_->addPort(*inputName_, true);
    ok = slot >= 0;
    inputSlot_ = slot;
  }
  if (ok && outputName_) {
    outputSlot_ = jack_->addPort(*outputName_, false);
    ok = outputSlot_ >= 0;
  }
  if (!ok) {
    inputSlot_ = -1;
    outputSlot_ = -1;
    jack_.reset();
    lookForServer();
    return;
  }
  refresh(true);
  refresh(false);
  // The app searches again on this and finds the new server's ports.
  notifications_.post(MidiNotificationId::objectAdded);
}

}  // namespace mix
