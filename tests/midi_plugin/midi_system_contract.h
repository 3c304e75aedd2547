#pragma once

// What every MidiSystem promises the device manager, as one suite of cases
// run against each implementation. Include this in one source file of a test
// program and instantiate it there with the implementations that program can
// reach:
//   INSTANTIATE_TYPED_TEST_SUITE_P(Name, MidiSystemContractTest, ::testing::Types<SomeEnvironment>,
//                                  ContractEnvironmentName);
//
// An environment type provides the system and a peer: another client of the
// same service that owns ports, as the interface or a keyboard would.
//   std::optional<std::string> unavailable();   why the service cannot be used here, if so
//   std::shared_ptr<MidiSystem> system();        the app's side; once per test
//   PeerPort addSource(name), addDestination(name)  a port of the peer, whose model is peerModel
//   bool send(PeerPort source, const Bytes&)     one event from a source to whoever is connected
//   std::vector<Bytes> received(PeerPort destination)
//   bool remove(PeerPort), restore(PeerPort)     the port goes away; comes back under its name (and
//                                                address, where ports have one)
//   bool patchIntoApp(PeerPort source)           a third program connects the source to the app's
//                                                input port; true where there is no such thing
//   void settle()                                until what was sent has reached every receiver
// and these traits of the service:
//   name                          what the test names carry
//   requiredEverywhere            the test fails, never skips, when the service is unavailable
//   mergesSources                 the input port gets whatever any program connects to it (until
//                                 the layer removes a connection it did not make), and a packet
//                                 names its source only while one source is connected
//   sendNeedsConnection           a destination takes sends only while connected
//   tracksDestinationConnections  disconnecting a destination that is not connected is refused

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "plugins/device_link/midi_device_manager.h"
#include "plugins/device_link/system/common/midi_system.h"
#include "runtime/channels/value.h"
#include "runtime/scheduling/virtual_scheduler.h"
#include "support/real_server_wait.h"

namespace mix::test {

using PeerPort = int;

inline constexpr const char* peerModel = "ContractPeer";
// The manager's names, so that a peer finds the app's ports either way.
inline constexpr const char* appClientName = "AppMidiClient";
inline constexpr const char* appInputPortName = "AppMidiInputPort";
inline constexpr const char* appOutputPortName = "AppMidiOutputPort";

// Everything the system handed the app, from whichever thread.
class ContractRecorder {
public:
  struct Packet {
    MidiConnectionRef connRef;
    Bytes bytes;
  };

  void read(const MidiPacketList& packets, const MidiConnectionRef& connRef) {
    std::lock_guard lock(mutex_);
    MidiPacket p = packets.first();
    for (std::uint32_t i = 0; i < packets.numPackets() && p.valid(); ++i, p = midiPacketNext(p)) {
      packets_.push_back({connRef, Bytes(p.data().begin(), p.data().end())});
    }
  }
  void notify(const MidiSetupNotification& n) {
    std::lock_guard lock(mutex_);
    notifications_.push_back(n.messageID);
  }
  std::vector<Packet> packets() const {
    std::lock_guard lock(mutex_);
    return packets_;
  }
  std::vector<MidiNotificationId> notifications() const {
    std::lock_guard lock(mutex_);
    return notifications_;
  }
  std::size_t count(MidiNotificationId id) const {
    auto all = notifications();
    return static_cast<std::size_t>(std::count(all.begin(), all.end(), id));
  }

private:
  mutable std::mutex mutex_;
  std::vector<Packet> packets_;
  std::vector<MidiNotificationId> notifications_;
};

// Names each instantiation after its environment's `name`.
struct ContractEnvironmentName {
  template <class Environment>
  static std::string GetName(int) {
    return Environment::name;
  }
};

template <class Environment>
class MidiSystemContractTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (auto why = env.unavailable()) {
      if (Environment::requiredEverywhere || serverRequired()) FAIL() << *why;
      GTEST_SKIP() << *why;
    }
    system = env.system();
  }

  void TearDown() override {
    if (system) disposeApp();
  }

  // The app's client and ports, as the manager opens them.
  bool openApp() {
    auto r = recorder;
    if (system->clientCreate(appClientName, [r](const MidiSetupNotification& n) { r->notify(n); }, client) != noErr) {
      return false;
    }
    if (system->inputPortCreate(
            client, appInputPortName,
            [r](const MidiPacketList& packets, const MidiConnectionRef& connRef) { r->read(packets, connRef); },
            input) != noErr) {
      return false;
    }
    return system->outputPortCreate(client, appOutputPortName, output) == noErr;
  }

  void disposeApp() {
    if (input) system->portDispose(input);
    if (output) system->portDispose(output);
    if (client) system->clientDispose(client);
    input = output = client = 0;
  }

  std::vector<MidiEndpointRef> sources() {
    std::vector<MidiEndpointRef> refs;
    for (std::size_t i = 0, n = system->numberOfSources(); i < n; ++i) refs.push_back(system->source(i));
    return refs;
  }
  std::vector<MidiEndpointRef> destinations() {
    std::vector<MidiEndpointRef> refs;
    for (std::size_t i = 0, n = system->numberOfDestinations(); i < n; ++i) refs.push_back(system->destination(i));
    return refs;
  }
  std::string property(MidiEndpointRef ref, MidiProperty which) {
    std::string value;
    return system->stringProperty(ref, which, value) == noErr ? value : "<none>";
  }
  // The peer's endpoint of that name in a listing, or 0. The service may
  // have other clients (a machine's own ports); only the peer's count.
  MidiEndpointRef find(const std::vector<MidiEndpointRef>& refs, const std::string& name) {
    for (auto ref : refs) {
      if (property(ref, MidiProperty::model) == peerModel && property(ref, MidiProperty::name) == name) return ref;
    }
    return 0;
  }
  MidiEndpointRef findSource(const std::string& name) { return find(sources(), name); }
  MidiEndpointRef findDestination(const std::string& name) { return find(destinations(), name); }
  // Waits until the listing shows (or no longer shows) the peer's port.
  MidiEndpointRef waitForSource(const std::string& name) {
    MidiEndpointRef ref = 0;
    waitFor([&] { return (ref = findSource(name)) != 0; });
    return ref;
  }
  MidiEndpointRef waitForDestination(const std::string& name) {
    MidiEndpointRef ref = 0;
    waitFor([&] { return (ref = findDestination(name)) != 0; });
    return ref;
  }

  // Notifications reach the app as tasks of the event loop.
  bool waitForNotifications(MidiNotificationId id, std::size_t count) {
    return waitFor([&] {
      scheduler.runUntilIdle();
      return recorder->count(id) >= count;
    });
  }
  bool waitForPackets(std::size_t count) {
    return waitFor([&] { return recorder->packets().size() >= count; });
  }
  bool waitForReceived(PeerPort destination, std::size_t count) {
    return waitFor([&] { return env.received(destination).size() >= count; });
  }

  MidiStatus sendBytes(MidiEndpointRef destination, const Bytes& bytes) {
    return system->send(output, destination, MidiPacketList::single(bytes));
  }
  MidiConnectionRef cellFor(std::uint32_t value) { return std::make_shared<const std::uint32_t>(value); }

  VirtualScheduler scheduler;
  Environment env;
  std::shared_ptr<MidiSystem> system;
  std::shared_ptr<ContractRecorder> recorder = std::make_shared<ContractRecorder>();
  MidiClientRef client = 0;
  MidiPortRef input = 0;
  MidiPortRef output = 0;
};

TYPED_TEST_SUITE_P(MidiSystemContractTest);

inline const Bytes identityRequest{0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7};
inline const Bytes noteOn{0x90, 0x3C, 0x64};
inline const Bytes dumpRequest{0xF0, 0x52, 0x00, 0x00, 0x2B, 0xF7};

// F0, the counting data bytes, F7: `length` bytes in all.
inline Bytes sysExOf(std::size_t length) {
  Bytes bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(i % 0x7F);
  bytes.front() = 0xF0;
  bytes.back() = 0xF7;
  return bytes;
}

TYPED_TEST_P(MidiSystemContractTest, ListsThePeersSourcesAndDestinationsButNotTheAppsOwnPorts) {
  PeerPort out = this->env.addSource("Mix Control out");
  PeerPort in = this->env.addDestination("Mix Control in");
  ASSERT_GE(out, 0);
  ASSERT_GE(in, 0);
  ASSERT_TRUE(this->openApp());

  MidiEndpointRef source = this->waitForSource("Mix Control out");
  MidiEndpointRef destination = this->waitForDestination("Mix Control in");
  ASSERT_NE(source, 0u);
  ASSERT_NE(destination, 0u);
  EXPECT_EQ(this->findDestination("Mix Control out"), 0u) << "a source is no destination";
  EXPECT_EQ(this->findSource("Mix Control in"), 0u) << "a destination is no source";
  EXPECT_NE(source, destination);
  for (MidiObjectRef own : {this->client, this->input, this->output}) {
    EXPECT_NE(own, source);
    EXPECT_NE(own, destination);
  }
  for (auto ref : this->sources()) EXPECT_NE(this->property(ref, MidiProperty::name), appOutputPortName);
  for (auto ref : this->destinations()) EXPECT_NE(this->property(ref, MidiProperty::name), appInputPortName);
  EXPECT_EQ(this->findSource("Mix Control out"), source) << "a reference stays while its port exists";
  EXPECT_EQ(this->system->source(this->system->numberOfSources()), 0u) << "past the end";
  EXPECT_EQ(this->property(this->client, MidiProperty::name), "<none>") << "the client is no endpoint";
}

TYPED_TEST_P(MidiSystemContractTest, ConnectsAndDisconnectsSourcesAndDestinations) {
  this->env.addSource("Mix Control out");
  this->env.addDestination("Mix Control in");
  ASSERT_TRUE(this->openApp());
  MidiEndpointRef source = this->waitForSource("Mix Control out");
  MidiEndpointRef destination = this->waitForDestination("Mix Control in");
  ASSERT_TRUE(source && destination);
  auto midiSystem = this->system;

  EXPECT_EQ(midiSystem->portConnectSource(this->input, source, this->cellFor(1)), noErr);
  EXPECT_EQ(midiSystem->portConnectSource(this->input, source, this->cellFor(2)), noErr) << "again: still connected";
  EXPECT_EQ(midiSystem->portDisconnectSource(this->input, source), noErr);
  EXPECT_NE(midiSystem->portDisconnectSource(this->input, source), noErr) << "no longer connected";

  EXPECT_EQ(midiSystem->portConnectDestination(this->output, destination), noErr);
  EXPECT_EQ(midiSystem->portConnectDestination(this->output, destination), noErr) << "again: still connected";
  EXPECT_EQ(midiSystem->portDisconnectDestination(this->output, destination), noErr);
  if (TypeParam::tracksDestinationConnections) {
    EXPECT_NE(midiSystem->portDisconnectDestination(this->output, destination), noErr) << "no longer connected";
  }

  constexpr MidiEndpointRef madeUp = 0x7FFF0101;
  EXPECT_NE(midiSystem->portConnectSource(this->input, madeUp, this->cellFor(3)), noErr);
  EXPECT_NE(midiSystem->portConnectDestination(this->output, madeUp), noErr);
  EXPECT_NE(midiSystem->portConnectSource(this->output, source, this->cellFor(4)), noErr) << "not the input port";
  EXPECT_NE(midiSystem->portConnectDestination(this->input, destination), noErr) << "not the output port";
  EXPECT_NE(midiSystem->portConnectDestination(this->output, source), noErr) << "a source is no destination";
}

TYPED_TEST_P(MidiSystemContractTest, DeliversOnePacketPerEventWithTheConnectionsReference) {
  PeerPort out = this->env.addSource("Mix Control out");
  ASSERT_TRUE(this->openApp());
  MidiEndpointRef source = this->waitForSource("Mix Control out");
  auto cell = this->cellFor(source);
  ASSERT_EQ(this->system->portConnectSource(this->input, source, cell), noErr);

  const std::vector<Bytes> sent{identityRequest, noteOn, sysExOf(200)};
  for (const auto& bytes : sent) ASSERT_TRUE(this->env.send(out, bytes));
  ASSERT_TRUE(this->waitForPackets(sent.size()));
  this->env.settle();

  auto packets = this->recorder->packets();
  ASSERT_EQ(packets.size(), sent.size());
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(packets[i].bytes, sent[i]) << "packet " << i;
    EXPECT_EQ(packets[i].connRef, cell) << "packet " << i << " comes with the cell handed to the connect";
  }
}

TYPED_TEST_P(MidiSystemContractTest, ASendReachesOnlyTheDestinationItNames) {
  PeerPort first = this->env.addDestination("First in");
  PeerPort second = this->env.addDestination("Second in");
  ASSERT_TRUE(this->openApp());
  MidiEndpointRef toFirst = this->waitForDestination("First in");
  MidiEndpointRef toSecond = this->waitForDestination("Second in");
  ASSERT_TRUE(toFirst && toSecond);
  ASSERT_EQ(this->system->portConnectDestination(this->output, toFirst), noErr);
  ASSERT_EQ(this->system->portConnectDestination(this->output, toSecond), noErr);

  ASSERT_EQ(this->sendBytes(toFirst, identityRequest), noErr);
  ASSERT_TRUE(this->waitForReceived(first, 1));
  ASSERT_EQ(this->sendBytes(toSecond, dumpRequest), noErr);
  ASSERT_TRUE(this->waitForReceived(second, 1));
  this->env.settle();

  EXPECT_EQ(this->env.received(first), (std::vector<Bytes>{identityRequest}));
  EXPECT_EQ(this->env.received(second), (std::vector<Bytes>{dumpRequest}));
}

TYPED_TEST_P(MidiSystemContractTest, ASendToADestinationThatIsNotConnectedFollowsTheService) {
  PeerPort in = this->env.addDestination("Mix Control in");
  ASSERT_TRUE(this->openApp());
  MidiEndpointRef destination = this->waitForDestination("Mix Control in");
  ASSERT_NE(destination, 0u);

  if (TypeParam::sendNeedsConnection) {
    EXPECT_EQ(this->sendBytes(destination, identityRequest), kMidiNoConnection) << "refused, never dropped";
    ASSERT_EQ(this->system->portConnectDestination(this->output, destination), noErr);
    ASSERT_EQ(this->system->portDisconnectDestination(this->output, destination), noErr);
    EXPECT_EQ(this->sendBytes(destination, identityRequest), kMidiNoConnection) << "after the disconnect";
    this->env.settle();
    EXPECT_TRUE(this->env.received(in).empty());
  } else {
    ASSERT_EQ(this->sendBytes(destination, identityRequest), noErr);
    ASSERT_TRUE(this->waitForReceived(in, 1));
    EXPECT_EQ(this->env.received(in), (std::vector<Bytes>{identityRequest}));
  }
}

// The longest message lives in the manager: one packet of the system's
// fixed size. The system carries it whole; the manager refuses one byte more.
TYPED_TEST_P(MidiSystemContractTest, CarriesASystemExclusiveOf256BytesExactlyAndTheManagerRefuses257) {
  PeerPort in = this->env.addDestination("Mix Control in");
  device_link::MIDIDeviceManager manager(this->system);
  ASSERT_NE(manager.outputPortRef(), 0u);
  MidiEndpointRef destination = this->waitForDestination("Mix Control in");
  ASSERT_TRUE(manager.connect(destination, device_link::MIDIDeviceManager::Direction::output));

  const Bytes longest = sysExOf(device_link::MIDIDeviceManager::maxMessageLength);
  ASSERT_EQ(longest.size(), 256u);
  ASSERT_TRUE(manager.send(destination, longest));
  EXPECT_FALSE(manager.send(destination, sysExOf(257)));
  ASSERT_TRUE(manager.send(destination, noteOn));
  ASSERT_TRUE(this->waitForReceived(in, 2));
  this->env.settle();

  EXPECT_EQ(this->env.received(in), (std::vector<Bytes>{longest, noteOn}));
}

TYPED_TEST_P(MidiSystemContractTest, NotifiesOtherClientsPortsComingAndGoingButNotTheAppsOwn) {
  ASSERT_TRUE(this->openApp());
  PeerPort out = this->env.addSource("Mix Control out");
  // The peer's port came after the app's own: once it is notified, any
  // notification of the app's ports would have come before it.
  ASSERT_TRUE(this->waitForNotifications(MidiNotificationId::objectAdded, 1));
  EXPECT_EQ(this->recorder->count(MidiNotificationId::objectAdded), 1u) << "the app's own ports are no news";
  EXPECT_EQ(this->recorder->count(MidiNotificationId::objectRemoved), 0u);

  ASSERT_TRUE(this->env.remove(out));
  ASSERT_TRUE(this->waitForNotifications(MidiNotificationId::objectRemoved, 1));
  EXPECT_EQ(this->findSource("Mix Control out"), 0u);

  PeerPort in = this->env.addDestination("Mix Control in");
  ASSERT_GE(in, 0);
  ASSERT_TRUE(this->waitForNotifications(MidiNotificationId::objectAdded, 2));
  EXPECT_NE(this->findDestination("Mix Control in"), 0u);
}

TYPED_TEST_P(MidiSystemContractTest, ADestinationThatVanishedRefusesTheSend) {
  PeerPort in = this->env.addDestination("Mix Control in");
  ASSERT_TRUE(this->openApp());
  MidiEndpointRef destination = this->waitForDestination("Mix Control in");
  ASSERT_EQ(this->system->portConnectDestination(this->output, destination), noErr);
  ASSERT_EQ(this->sendBytes(destination, noteOn), noErr);

  ASSERT_TRUE(this->env.remove(in));
  ASSERT_TRUE(this->waitForNotifications(MidiNotificationId::objectRemoved, 1));
  EXPECT_NE(this->sendBytes(destination, noteOn), noErr);
  EXPECT_NE(this->system->portConnectDestination(this->output, destination), noErr);
}

TYPED_TEST_P(MidiSystemContractTest, APortThatComesBackIsANewEndpointAndItsOldReferenceIsRefused) {
  PeerPort out = this->env.addSource("Mix Control out");
  PeerPort in = this->env.addDestination("Mix Control in");
  ASSERT_TRUE(this->openApp());
  MidiEndpointRef oldSource = this->waitForSource("Mix Control out");
  MidiEndpointRef oldDestination = this->waitForDestination("Mix Control in");
  ASSERT_EQ(this->system->portConnectSource(this->input, oldSource, this->cellFor(1)), noErr);
  ASSERT_EQ(this->system->portConnectDestination(this->output, oldDestination), noErr);

  // A reset of the device: both ports go and come back, quicker than the
  // app looks at the lists again.
  ASSERT_TRUE(this->env.remove(out));
  ASSERT_TRUE(this->env.remove(in));
  ASSERT_TRUE(this->env.restore(out));
  ASSERT_TRUE(this->env.restore(in));
  ASSERT_TRUE(this->waitForNotifications(MidiNotificationId::objectRemoved, 2));
  ASSERT_TRUE(this->waitForNotifications(MidiNotificationId::objectAdded, 2));

  MidiEndpointRef newSource = this->findSource("Mix Control out");
  MidiEndpointRef newDestination = this->findDestination("Mix Control in");
  ASSERT_NE(newSource, 0u);
  ASSERT_NE(newDestination, 0u);
  EXPECT_NE(newSource, oldSource);
  EXPECT_NE(newDestination, oldDestination);

  std::string value;
  EXPECT_NE(this->system->stringProperty(oldSource, MidiProperty::name, value), noErr);
  EXPECT_NE(this->sendBytes(oldDestination, noteOn), noErr);
  EXPECT_NE(this->system->portConnectDestination(this->output, oldDestination), noErr);
  EXPECT_NE(this->system->portConnectSource(this->input, oldSource, this->cellFor(2)), noErr);
  EXPECT_NE(this->system->portDisconnectSource(this->input, oldSource), noErr);

  // The old connection did not carry over to the port now at the address:
  // even with another program connecting it, its data is not the app's.
  ASSERT_TRUE(this->env.patchIntoApp(out));
  ASSERT_TRUE(this->env.send(out, {0x90, 0x01, 0x01}));
  // Until a port started after that note is announced, the note may still
  // wait to be read, and would be read with the connection made below.
  ASSERT_GE(this->env.addSource("Marker out"), 0);
  ASSERT_TRUE(this->waitForNotifications(MidiNotificationId::objectAdded, 3));
  auto cell = this->cellFor(3);
  ASSERT_EQ(this->system->portConnectSource(this->input, newSource, cell), noErr);
  ASSERT_TRUE(this->env.send(out, noteOn));
  ASSERT_TRUE(waitFor([&] {
    auto packets = this->recorder->packets();
    return !packets.empty() && packets.back().bytes == noteOn;
  }));
  this->env.settle();
  auto packets = this->recorder->packets();
  if (!TypeParam::mergesSources) {
    ASSERT_EQ(packets.size(), 1u);
  }
  EXPECT_EQ(packets.back().connRef, cell);

  ASSERT_EQ(this->system->portConnectDestination(this->output, newDestination), noErr);
  ASSERT_EQ(this->sendBytes(newDestination, identityRequest), noErr);
  ASSERT_TRUE(this->waitForReceived(in, 1));
  EXPECT_EQ(this->env.received(in).back(), identityRequest);
}

TYPED_TEST_P(MidiSystemContractTest, DeliversNothingFromSourcesTheAppDidNotConnect) {
  PeerPort connected = this->env.addSource("Mix Control out");
  PeerPort other = this->env.addSource("Keyboard out");
  ASSERT_TRUE(this->openApp());
  MidiEndpointRef source = this->waitForSource("Mix Control out");
  ASSERT_NE(this->waitForSource("Keyboard out"), 0u);
  auto cell = this->cellFor(source);
  ASSERT_EQ(this->system->portConnectSource(this->input, source, cell), noErr);

  // A patchbay connects the keyboard to every input, the app's too.
  ASSERT_TRUE(this->env.patchIntoApp(other));
  ASSERT_TRUE(this->env.send(other, {0x90, 0x40, 0x7F}));
  ASSERT_TRUE(this->env.send(connected, identityRequest));
  ASSERT_TRUE(waitFor([&] {
    auto packets = this->recorder->packets();
    return !packets.empty() && packets.back().bytes == identityRequest;
  }));
  this->env.settle();

  auto packets = this->recorder->packets();
  if (TypeParam::mergesSources) {
    // Merged into the one input and attributed to its one connection.
    for (const auto& p : packets) EXPECT_EQ(p.connRef, cell);
  } else {
    ASSERT_EQ(packets.size(), 1u) << "the keyboard's note reached the app";
    EXPECT_EQ(packets[0].bytes, identityRequest);
    EXPECT_EQ(packets[0].connRef, cell);
  }
}

TYPED_TEST_P(MidiSystemContractTest, CallsNothingAfterItsPortAndClientAreDisposed) {
  PeerPort out = this->env.addSource("Mix Control out");
  ASSERT_TRUE(this->openApp());
  MidiEndpointRef source = this->waitForSource("Mix Control out");
  ASSERT_EQ(this->system->portConnectSource(this->input, source, this->cellFor(source)), noErr);
  ASSERT_TRUE(this->env.send(out, noteOn));
  ASSERT_TRUE(this->waitForPackets(1));

  ASSERT_EQ(this->system->portDispose(this->input), noErr);
  this->input = 0;
  ASSERT_TRUE(this->env.send(out, noteOn));
  this->env.settle();
  EXPECT_EQ(this->recorder->packets().size(), 1u) << "no read after the input port is gone";

  // A change that may still be on its way when the client goes.
  this->env.addDestination("Mix Control in");
  ASSERT_EQ(this->system->portDispose(this->output), noErr);
  this->output = 0;
  ASSERT_EQ(this->system->clientDispose(this->client), noErr);
  this->client = 0;
  const std::size_t notified = this->recorder->notifications().size();
  this->env.settle();
  this->scheduler.runUntilIdle();
  EXPECT_EQ(this->recorder->notifications().size(), notified) << "no notification after the client is gone";
  EXPECT_EQ(this->recorder->packets().size(), 1u);
}

REGISTER_TYPED_TEST_SUITE_P(MidiSystemContractTest, ListsThePeersSourcesAndDestinationsButNotTheAppsOwnPorts,
                            ConnectsAndDisconnectsSourcesAndDestinations,
                            DeliversOnePacketPerEventWithTheConnectionsReference,
                            ASendReachesOnlyTheDestinationItNames,
                            ASendToADestinationThatIsNotConnectedFollowsTheService,
                            CarriesASystemExclusiveOf256BytesExactlyAndTheManagerRefuses257,
                            NotifiesOtherClientsPortsComingAndGoingButNotTheAppsOwn,
                            ADestinationThatVanishedRefusesTheSend,
                            APortThatComesBackIsANewEndpointAndItsOldReferenceIsRefused,
                            DeliversNothingFromSourcesTheAppDidNotConnect,
                            CallsNothingAfterItsPortAndClientAreDisposed);

}  // namespace mix::test
