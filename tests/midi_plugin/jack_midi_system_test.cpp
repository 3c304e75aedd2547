#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "midi_plugin/private_jack_server.h"
#include "midi_plugin/recording_delegates.h"
#include "plugins/device_link/device_link_plugin.h"
#include "plugins/device_link/midi_device_manager.h"
#include "plugins/device_link/packet_queue.h"
#include "plugins/device_link/system/jack/jack_midi_client.h"
#include "plugins/device_link/system/jack/jack_midi_system.h"
#include "plugins/device_link/system/common/midi_drop_report.h"
#include "plugins/device_link/system/midi_system_factory.h"
#include "runtime/debug_log.h"
#include "runtime/scheduling/loop_scheduler.h"
#include "runtime/scheduling/virtual_scheduler.h"
#include "runtime/thread_sanitizer.h"
#include "support/no_thread_starts.h"
#include "support/real_server_wait.h"

namespace mix::device_link {
namespace {

using mix::test::PrivateJackServer;
using test::RecordingMessageDelegate;
using test::RecordingNotificationDelegate;
using mix::test::serverRequired;
using mix::test::waitFor;
using namespace std::chrono_literals;
using Direction = MIDIDeviceManager::Direction;
using Received = RecordingMessageDelegate::Received;

// The two requests the app sends first.
const Bytes identityRequest{0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7};
const Bytes dumpRequest{0xF0, 0x52, 0x00, 0x00, 0x2B, 0xF7};

// Another JACK client with one MIDI output and one MIDI input, playing the
// interface's side of the link.
class Peer {
public:
  explicit Peer(const std::string& name) {
    JackMidiClient::Handlers handlers;
    handlers.onEvent = [this](int, std::span<const std::uint8_t> bytes) {
      std::lock_guard lock(mutex_);
      received_.emplace_back(bytes.begin(), bytes.end());
    };
    client_ = JackMidiClient::open(name, true, std::move(handlers));
    if (!client_) return;
    out_ = client_->addPort("Mix Control out", false);
    in_ = client_->addPort("Mix Control in", true);
  }

  bool ok() const { return client_ && out_ >= 0 && in_ >= 0; }
  bool write(const Bytes& bytes) { return client_->write(out_, bytes); }
  std::vector<Bytes> received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }
  JackMidiClient& client() { return *client_; }
  int outSlot() const { return out_; }
  // How many ports the server's graph has connected to this one's input.
  int inputConnections() const { return jack_port_connected(client_->port(in_)); }

private:
  std::unique_ptr<JackMidiClient> client_;
  int out_ = -1;
  int in_ = -1;
  mutable std::mutex mutex_;
  std::vector<Bytes> received_;
};

// The manager over a JACK layer on a private server, and what it hands on.
class JackTestBase : public ::testing::Test {
protected:
  explicit JackTestBase(PrivateJackServer::Options options) : server(options) {}

  void requireServer() {
    if (server.running()) return;
    if (serverRequired()) FAIL() << "jackd did not start: " << server.failure();
    GTEST_SKIP() << "jackd did not start: " << server.failure();
  }

  void makeManager() {
    manager = std::make_unique<MIDIDeviceManager>(std::make_shared<JackMidiSystem>());
    manager->setMidiMessageDelegate(messages);
    manager->setMidiNotificationDelegate(notifications);
  }

  // The endpoint listed under `name`, or 0.
  MidiEndpointRef find(Direction direction, const std::string& name) {
    for (const auto& d : manager->findMIDIDevices(direction)) {
      if (d.name == name) return d.endpointRef;
    }
    return 0;
  }

  // Notifications reach the manager as tasks of the event loop.
  bool waitForNotification(MIDINotificationEvent event) {
    return waitFor([&] {
      scheduler.runUntilIdle();
      return count(event) > 0;
    });
  }

  std::size_t count(MIDINotificationEvent event) const {
    auto events = notifications->events();
    return static_cast<std::size_t>(std::count(events.begin(), events.end(), event));
  }

  // Sends `bytes` to `destination` and waits until `peer` has received
  // something.
  ::testing::AssertionResult sendAndWait(MidiEndpointRef destination, const Bytes& bytes, const Peer& peer) {
    if (!manager->send(destination, bytes)) return ::testing::AssertionFailure() << "the send was refused";
    if (!waitFor([&] { return !peer.received().empty(); })) return ::testing::AssertionFailure() << "nothing arrived";
    return ::testing::AssertionSuccess();
  }

  // One round trip over the link: a packet from the peer's output, and one
  // to its input.
  void expectRoundTrip(Peer& peer) {
    MidiEndpointRef source = find(Direction::input, "KR-7 Mix Control out");
    MidiEndpointRef destination = find(Direction::output, "KR-7 Mix Control in");
    ASSERT_TRUE(source && destination);
    ASSERT_TRUE(manager->connect(source, Direction::input));
    ASSERT_TRUE(peer.client().waitCycles(2, std::chrono::seconds(5)));
    ASSERT_TRUE(peer.write({0x90, 60, 100}));
    ASSERT_TRUE(waitFor([&] { return !messages->received().empty(); }));
    EXPECT_EQ(messages->received().back(), (Received{source, {0x90, 60, 100}}));
    ASSERT_TRUE(sendAndWait(destination, identityRequest, peer));
  }

  VirtualScheduler scheduler;
  PrivateJackServer server;
  std::shared_ptr<RecordingMessageDelegate> messages = std::make_shared<RecordingMessageDelegate>();
  std::shared_ptr<RecordingNotificationDelegate> notifications = std::make_shared<RecordingNotificationDelegate>();
  std::unique_ptr<MIDIDeviceManager> manager;
};

class JackMidiSystemTest : public JackTestBase {
protected:
  JackMidiSystemTest() : JackTestBase({}) {}
  void SetUp() override { requireServer(); }
};

TEST_F(JackMidiSystemTest, ListsOtherClientsMidiPortsByClientAndShortName) {
  Peer peer("KR-7");
  ASSERT_TRUE(peer.ok());
  makeManager();
  ASSERT_NE(manager->midiClientRef(), 0u);
  ASSERT_NE(manager->outputPortRef(), 0u);

  auto sources = manager->findMIDIDevices(Direction::input);
  auto destinations = manager->findMIDIDevices(Direction::output);
  ASSERT_EQ(sources.size(), 1u) << "own ports and audio ports are no endpoints";
  ASSERT_EQ(destinations.size(), 1u);
  EXPECT_EQ(sources[0].name, "KR-7 Mix Control out");
  EXPECT_EQ(destinations[0].name, "KR-7 Mix Control in");
  EXPECT_NE(sources[0].endpointRef, destinations[0].endpointRef);
  EXPECT_EQ(manager->findMIDIDevices(Direction::input), sources) << "references stay while the port exists";
}

TEST_F(JackMidiSystemTest, APortThatComesBackIsANewEndpointAndBothChangesAreNotified) {
  Peer peer("KR-7");
  ASSERT_TRUE(peer.ok());
  makeManager();
  MidiEndpointRef before = find(Direction::input, "KR-7 Mix Control out");
  ASSERT_NE(before, 0u);

  peer.client().removePort(peer.outSlot());
  ASSERT_TRUE(waitForNotification(MIDINotificationEvent::objectRemoved));
  EXPECT_EQ(find(Direction::input, "KR-7 Mix Control out"), 0u);

  ASSERT_GE(peer.client().addPort("Mix Control out", false), 0);
  ASSERT_TRUE(waitForNotification(MIDINotificationEvent::objectAdded));
  MidiEndpointRef after = find(Direction::input, "KR-7 Mix Control out");
  EXPECT_NE(after, 0u);
  EXPECT_NE(after, before);
}

TEST_F(JackMidiSystemTest, AConnectedSourceDeliversOnePacketPerEventWithItsReference) {
  Peer peer("KR-7");
  ASSERT_TRUE(peer.ok());
  makeManager();
  MidiEndpointRef source = find(Direction::input, "KR-7 Mix Control out");
  ASSERT_TRUE(manager->connect(source, Direction::input));

  const std::vector<Bytes> sent{{0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52}, {0x72, 0x00, 0x08, 0x00}, {0x90, 60, 100}};
  // Events written before the connection is in the graph would be lost.
  ASSERT_TRUE(peer.client().waitCycles(2, std::chrono::seconds(5)));
  for (const auto& bytes : sent) ASSERT_TRUE(peer.write(bytes));
  ASSERT_TRUE(waitFor([&] { return messages->received().size() >= sent.size(); }));
  EXPECT_EQ(messages->received(),
            (std::vector<Received>{{source, sent[0]}, {source, sent[1]}, {source, sent[2]}}));

  EXPECT_TRUE(manager->disconnect(source, Direction::input));
  EXPECT_FALSE(manager->disconnect(source, Direction::input)) << "no longer connected";
}

// A sequencer patched into the program's input by another program, while
// the device is connected there and while nothing is: each time its
// connection goes at once, with one line naming it, and what it sends
// after that never reaches the app. The device's own connection stays.
TEST_F(JackMidiSystemTest, AConnectionToTheInputFromAnyOtherPortIsRemovedWithOneLine) {
  Peer device("KR-7");
  Peer sequencer("Sequencer");
  ASSERT_TRUE(device.ok() && sequencer.ok());
  makeManager();
  MidiEndpointRef source = find(Direction::input, "KR-7 Mix Control out");
  ASSERT_TRUE(source);
  const char** inputs = jack_get_ports(sequencer.client().handle(), ":AppMidiInputPort$", JACK_DEFAULT_MIDI_TYPE,
                                       JackPortIsInput);
  ASSERT_NE(inputs, nullptr);
  const std::string appInput = inputs[0];
  jack_free(inputs);
  jack_port_t* sequencerOut = sequencer.client().port(sequencer.outSlot());
  const std::string line =
      "Disconnected Sequencer:Mix Control out from the program's input: only the KR-7 may feed it.";

  for (const bool deviceConnected : {true, false}) {
    SCOPED_TRACE(deviceConnected ? "with the device connected" : "with nothing connected");
    if (deviceConnected) {
      ASSERT_TRUE(manager->connect(source, Direction::input));
    }
    LogCapture log;
    ASSERT_EQ(jack_connect(sequencer.client().handle(), "Sequencer:Mix Control out", appInput.c_str()), 0);
    ASSERT_TRUE(waitFor([&] {
      scheduler.runUntilIdle();
      return log.lines() == std::vector<std::string>{line};
    })) << "the connection is removed, and said so";
    EXPECT_FALSE(jack_port_connected_to(sequencerOut, appInput.c_str()));
    ASSERT_TRUE(sequencer.client().waitCycles(3, std::chrono::seconds(5)));
    if (!deviceConnected) continue;

    EXPECT_TRUE(jack_port_connected_to(device.client().port(device.outSlot()), appInput.c_str()))
        << "the device stays connected";
    const std::size_t before = messages->received().size();
    ASSERT_TRUE(sequencer.write({0x90, 0x40, 0x7F}));
    ASSERT_TRUE(device.write({0x90, 60, 100}));
    ASSERT_TRUE(waitFor([&] { return messages->received().size() > before; }));
    ASSERT_TRUE(device.client().waitCycles(3, std::chrono::seconds(5)));
    scheduler.runUntilIdle();
    const auto received = messages->received();
    EXPECT_EQ(std::vector<Received>(received.begin() + static_cast<std::ptrdiff_t>(before), received.end()),
              (std::vector<Received>{{source, {0x90, 60, 100}}}))
        << "only the device's note reaches the app";
    EXPECT_EQ(log.lines().size(), 1u);
    ASSERT_TRUE(manager->disconnect(source, Direction::input));
  }
}

// The program's layer while its loop stalls under a flood from the device:
// once the loop runs again the newest events arrive, in order, and the
// plug-in is told how many older ones gave way, so that every event sent
// is either received or counted.
TEST_F(JackMidiSystemTest, AStalledLoopReceivesTheNewestAndIsToldOfTheRestAsLostInput) {
#ifdef MIX_THREAD_SANITIZER
  // The race detector slows the process callbacks until the server skips
  // whole cycles of the flood (xruns), whose events no layer can see or
  // count; the other builds run this.
  GTEST_SKIP() << "a flood under the race detector loses cycles in the server";
#endif
  Peer device("KR-7");
  ASSERT_TRUE(device.ok());
  makeManager();
  MidiEndpointRef source = find(Direction::input, "KR-7 Mix Control out");
  ASSERT_TRUE(manager->connect(source, Direction::input));
  ASSERT_TRUE(device.client().waitCycles(2, std::chrono::seconds(5)));
  // Peak-sized messages, far more than the client holds, while nothing
  // runs the loop.
  auto message = [](int n) {
    Bytes b(17, 0x10);
    b.front() = 0xF0;
    b[1] = static_cast<std::uint8_t>(n & 0x7F);
    b[2] = static_cast<std::uint8_t>(n >> 7 & 0x7F);
    b.back() = 0xF7;
    return b;
  };
  constexpr int total = 8000;
  for (int n = 0; n < total; ++n) {
    while (!device.write(message(n))) ASSERT_TRUE(device.client().waitCycles(1, std::chrono::seconds(5)));
  }
  ASSERT_TRUE(device.client().waitUntilSent(std::chrono::seconds(5)));
  ASSERT_TRUE(device.client().waitCycles(3, std::chrono::seconds(5)));
  // A slow machine (a sanitizer's build) may stall the loop more than once,
  // each time with a count of its own: wait until every event is received
  // or counted, which never happens if one is lost uncounted.
  const auto lostSoFar = [&] {
    std::uint64_t lost = 0;
    for (auto n : messages->lost()) lost += n;
    return lost;
  };
  ASSERT_TRUE(waitFor([&] {
    scheduler.runUntilIdle();
    const auto received = messages->received();
    return !received.empty() && received.back().second == message(total - 1) &&
           received.size() + lostSoFar() == static_cast<std::size_t>(total);
  })) << "received " << messages->received().size() << ", told of " << lostSoFar() << " lost, of " << total;
  const auto received = messages->received();
  EXPECT_GT(lostSoFar(), 0u);
  // What arrives is in order: only older events gave way.
  const auto number = [](const Bytes& b) { return b[1] | b[2] << 7; };
  for (std::size_t i = 1; i < received.size(); ++i) {
    ASSERT_LT(number(received[i - 1].second), number(received[i].second)) << "event " << i;
  }
  EXPECT_EQ(received.front().second, message(static_cast<int>(messages->lost().front())))
      << "the oldest gave way first";
}

TEST_F(JackMidiSystemTest, SendsReachOnlyTheDestinationTheyName) {
  Peer first("KR-7");
  Peer second("Other");
  ASSERT_TRUE(first.ok() && second.ok());
  makeManager();
  MidiEndpointRef toFirst = find(Direction::output, "KR-7 Mix Control in");
  MidiEndpointRef toSecond = find(Direction::output, "Other Mix Control in");
  ASSERT_TRUE(toFirst && toSecond);

  ASSERT_TRUE(sendAndWait(toFirst, identityRequest, first));
  ASSERT_TRUE(sendAndWait(toSecond, dumpRequest, second));
  // Both peers run in the same cycles: had the first still been connected,
  // it would have its copy by now too.
  ASSERT_TRUE(first.client().waitCycles(2, std::chrono::seconds(5)));

  EXPECT_EQ(first.received(), (std::vector<Bytes>{identityRequest}));
  EXPECT_EQ(second.received(), (std::vector<Bytes>{dumpRequest}));
  EXPECT_FALSE(manager->send(toFirst, Bytes(257, 0)));
  EXPECT_FALSE(manager->send(find(Direction::input, "KR-7 Mix Control out"), identityRequest))
      << "a source is no destination";
}

// Two peers, the interface and another client with the same ports, the
// manager, and the endpoints that routing moves between.
class JackRoutingTest : public JackMidiSystemTest {
protected:
  void SetUp() override {
    JackMidiSystemTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    first.emplace("KR-7");
    second.emplace("Other");
    ASSERT_TRUE(first->ok() && second->ok());
    makeManager();
    toFirst = find(Direction::output, "KR-7 Mix Control in");
    toSecond = find(Direction::output, "Other Mix Control in");
    fromFirst = find(Direction::input, "KR-7 Mix Control out");
    ASSERT_TRUE(toFirst && toSecond && fromFirst);
  }

  // Gone before the manager, as a test's own peers are.
  std::optional<Peer> first;
  std::optional<Peer> second;
  MidiEndpointRef toFirst = 0;
  MidiEndpointRef toSecond = 0;
  MidiEndpointRef fromFirst = 0;
};

// The output port is routed when its destination is connected, not only at
// the first send, but never before the input's connection: while the input
// has none, the route starts with the next source connect. Still to one
// destination at a time, and a disconnect leaves the route to the next
// send as before.
TEST_F(JackRoutingTest, ConnectingADestinationRoutesTheOutputThereAlone) {
  ASSERT_TRUE(manager->connect(toFirst, Direction::output));
  ASSERT_TRUE(first->client().waitCycles(2, std::chrono::seconds(5)));
  EXPECT_EQ(first->inputConnections(), 0) << "routed before the input was connected";
  ASSERT_TRUE(manager->connect(fromFirst, Direction::input));
  EXPECT_TRUE(waitFor([&] { return first->inputConnections() == 1; }));
  ASSERT_TRUE(manager->connect(toSecond, Direction::output));
  EXPECT_TRUE(waitFor([&] { return second->inputConnections() == 1 && first->inputConnections() == 0; }));
  EXPECT_TRUE(manager->disconnect(toSecond, Direction::output));

  ASSERT_TRUE(sendAndWait(toSecond, identityRequest, *second));
  ASSERT_TRUE(sendAndWait(toFirst, identityRequest, *first));
  ASSERT_TRUE(first->client().waitCycles(2, std::chrono::seconds(5)));
  EXPECT_EQ(first->received(), (std::vector<Bytes>{identityRequest}));
  EXPECT_EQ(second->received(), (std::vector<Bytes>{identityRequest}));
  EXPECT_EQ(first->inputConnections(), 1);
  EXPECT_EQ(second->inputConnections(), 0);
  EXPECT_FALSE(manager->connect(find(Direction::input, "KR-7 Mix Control out"), Direction::output))
      << "a source is no destination";
}

// A route that waits for the input's connection is read from the graph
// before that connection is asked for, and taken right after it: it still
// ends the output's route to the destination before.
TEST_F(JackRoutingTest, ARouteThatWaitedForTheInputEndsTheRouteBefore) {
  ASSERT_TRUE(manager->connect(fromFirst, Direction::input));
  ASSERT_TRUE(manager->connect(toSecond, Direction::output));
  ASSERT_TRUE(waitFor([&] { return second->inputConnections() == 1; }));
  ASSERT_TRUE(manager->disconnect(fromFirst, Direction::input));
  ASSERT_TRUE(manager->connect(toFirst, Direction::output));
  ASSERT_TRUE(first->client().waitCycles(2, std::chrono::seconds(5)));
  EXPECT_EQ(first->inputConnections(), 0) << "routed before the input was connected";
  EXPECT_EQ(second->inputConnections(), 1);

  ASSERT_TRUE(manager->connect(fromFirst, Direction::input));
  EXPECT_TRUE(waitFor([&] { return first->inputConnections() == 1 && second->inputConnections() == 0; }));
  ASSERT_TRUE(sendAndWait(toFirst, identityRequest, *first));
  EXPECT_EQ(first->received(), (std::vector<Bytes>{identityRequest}));
  EXPECT_TRUE(second->received().empty());
}

TEST_F(JackMidiSystemTest, AServerThatGoesAwayLeavesEmptyListsAndRefusals) {
  Peer peer("KR-7");
  ASSERT_TRUE(peer.ok());
  makeManager();
  MidiEndpointRef source = find(Direction::input, "KR-7 Mix Control out");
  MidiEndpointRef destination = find(Direction::output, "KR-7 Mix Control in");
  ASSERT_TRUE(manager->connect(source, Direction::input));

  server.stop();
  ASSERT_TRUE(waitForNotification(MIDINotificationEvent::objectRemoved));
  EXPECT_TRUE(manager->findMIDIDevices(Direction::input).empty());
  EXPECT_TRUE(manager->findMIDIDevices(Direction::output).empty());
  EXPECT_FALSE(manager->send(destination, {0xF0, 0xF7}));
  EXPECT_FALSE(manager->connect(source, Direction::input));
  EXPECT_FALSE(manager->disconnect(source, Direction::input));
  manager.reset();  // tears down against the vanished server
}

TEST_F(JackMidiSystemTest, AServerStartedAgainUnderTheSameNameIsFoundAtTheNextTwoSecondProbe) {
  auto peer = std::make_unique<Peer>("KR-7");
  ASSERT_TRUE(peer->ok());
  makeManager();
  const auto input = manager->inputPortRef();
  const auto output = manager->outputPortRef();

  server.stop();
  ASSERT_TRUE(waitForNotification(MIDINotificationEvent::objectRemoved));
  // The first probe is set up on the event loop after the shutdown.
  ASSERT_TRUE(waitFor([&] {
    scheduler.runUntilIdle();
    return scheduler.pendingCount() > 0;
  }));
  peer.reset();  // its client went with the server
  scheduler.advanceBy(2s);  // finds nothing
  EXPECT_TRUE(manager->findMIDIDevices(Direction::input).empty());

  ASSERT_TRUE(server.start());
  Peer again("KR-7");
  ASSERT_TRUE(again.ok());
  scheduler.advanceBy(1999ms);
  EXPECT_EQ(count(MIDINotificationEvent::objectAdded), 0u) << "no look before two seconds";
  EXPECT_TRUE(manager->findMIDIDevices(Direction::input).empty());
  scheduler.advanceBy(1ms);
  scheduler.runUntilIdle();
  EXPECT_EQ(count(MIDINotificationEvent::objectAdded), 1u) << "the app is told to search again";
  EXPECT_EQ(count(MIDINotificationEvent::objectRemoved), 1u);

  // The same client and port names on the new server, the same references
  // for the manager.
  jack_client_t* c = again.client().handle();
  EXPECT_NE(jack_port_by_name(c, "AppMidiClient:AppMidiInputPort"), nullptr);
  EXPECT_NE(jack_port_by_name(c, "AppMidiClient:AppMidiOutputPort"), nullptr);
  EXPECT_EQ(manager->inputPortRef(), input);
  EXPECT_EQ(manager->outputPortRef(), output);
  expectRoundTrip(again);
}

// After the server has gone, the app asks for the services' status at each
// search. Opening a client to ask would have libjack free every client the
// process still holds, the layer's and the peer's, and their later close
// crash: the layer answers from its own client instead, closes the dead one
// at once, and reconnects when the server is back.
TEST_F(JackMidiSystemTest, TheStatusAskedWhileTheServerIsDownLeavesTheLayerToReconnect) {
  auto peer = std::make_unique<Peer>("KR-7");
  ASSERT_TRUE(peer->ok());
  makeManager();
  DeviceLinkPlugin plugin(*manager);
  auto jackStatus = [&] {
    const Value status = plugin.getMidiServiceStatus();
    for (const Value& service : status.asMap().at("services").asList())
      if (service.asMap().at("name").asString() == "jack") return service.asMap().at("state").asString();
    return std::string();
  };
  EXPECT_EQ(jackStatus(), "ready");

  server.stop();
  // Asked between the shutdown and the close of the dead client, and after.
  ASSERT_TRUE(waitFor([&] { return jackStatus() == "noServer"; }));
  ASSERT_TRUE(waitForNotification(MIDINotificationEvent::objectRemoved));
  ASSERT_TRUE(waitFor([&] {
    scheduler.runUntilIdle();
    return scheduler.pendingCount() > 0;
  }));
  EXPECT_EQ(jackStatus(), "noServer");
  peer.reset();  // its client went with the server
  scheduler.advanceBy(2s);
  EXPECT_EQ(jackStatus(), "noServer");

  ASSERT_TRUE(server.start());
  Peer again("KR-7");
  ASSERT_TRUE(again.ok());
  scheduler.advanceBy(2s);
  scheduler.runUntilIdle();
  EXPECT_EQ(jackStatus(), "ready");
  expectRoundTrip(again);
}

// libjack frees the clients of a server that went away as soon as another
// client opens: while one of ours is not closed yet, no open reaches it.
TEST_F(JackMidiSystemTest, NoClientOpensWhileOneWhoseServerWentIsStillOpen) {
  auto dead = JackMidiClient::open("Dead", true, {});
  ASSERT_NE(dead, nullptr);
  server.stop();
  ASSERT_TRUE(waitFor([&] { return !dead->alive(); }));
  EXPECT_FALSE(JackMidiClient::serverAnswers("Probe"));
  EXPECT_EQ(JackMidiClient::open("Other", false, {}), nullptr);
  dead.reset();  // a close of a client libjack had freed would crash here

  ASSERT_TRUE(server.start());
  EXPECT_TRUE(JackMidiClient::serverAnswers("Probe")) << "once it is closed, clients open again";
}

// The program's layer, started before any server, on JACK by request.
class JackStartsLaterTest : public JackTestBase {
protected:
  JackStartsLaterTest() : JackTestBase({.startNow = false, .jackd = {}}) {}
};

TEST_F(JackStartsLaterTest, TheProgramsLayerHandsOverToAServerThatStartsAfterIt) {
  manager = std::make_unique<MIDIDeviceManager>(MidiSystemFactory::create("jack", MidiServices::ofThisMachine()));
  manager->setMidiMessageDelegate(messages);
  manager->setMidiNotificationDelegate(notifications);
  EXPECT_EQ(manager->backend(), MidiBackend::none);
  scheduler.advanceBy(2s);
  EXPECT_EQ(manager->backend(), MidiBackend::none);

  server.start();
  requireServer();
  if (IsSkipped() || HasFatalFailure()) return;
  Peer peer("KR-7");
  ASSERT_TRUE(peer.ok());
  scheduler.advanceBy(2s);
  EXPECT_EQ(manager->backend(), MidiBackend::jack);
  ASSERT_TRUE(waitForNotification(MIDINotificationEvent::objectAdded));
  expectRoundTrip(peer);
}

// A client opened ahead is taken by the open that fits it and closed by any
// other, before that open asks for its name: either way the open gets the
// name it asks for, and nothing is left holding the early one's.
struct OpenAheadCase {
  const char* ahead;
  const char* opened;
  bool exactName;
};

class JackOpenAheadTest : public JackMidiSystemTest, public ::testing::WithParamInterface<OpenAheadCase> {};

TEST_P(JackOpenAheadTest, TheOpenGetsItsOwnNameAndNoClientIsLeftBehind) {
  const OpenAheadCase& c = GetParam();
  JackMidiClient::openAhead(c.ahead);
  auto client = JackMidiClient::open(c.opened, c.exactName, {});
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(client->name(), c.opened);
  EXPECT_GE(client->addPort("In", true), 0);
  client.reset();
  auto again = JackMidiClient::open(c.ahead, true, {});
  EXPECT_NE(again, nullptr) << "a client still holds " << c.ahead;
}

INSTANTIATE_TEST_SUITE_P(Cases, JackOpenAheadTest,
                         ::testing::Values(OpenAheadCase{"Early", "Early", false},
                                           OpenAheadCase{"Early", "Other", false},
                                           OpenAheadCase{"Early", "Early", true}));

// Where no thread can start, an early open leaves the open to open(), on
// the caller's thread, rather than abort the program; nothing waits for it.
TEST(JackOpenAhead, WithoutAThreadTheOpenIsLeftToTheCaller) {
  if (!mix::test::threadsCanBeRefusedHere()) GTEST_SKIP() << "the thread sanitizer ends a forked child that starts a thread";
  const int status = mix::test::runWhereNoThreadStarts([] {
    JackMidiClient::openAhead("Early", {{"In", true}});
    bool toldAtOnce = false;
    JackMidiClient::whenOpenedAhead([&toldAtOnce] { toldAtOnce = true; });
    if (!toldAtOnce) return 1;
    try {
      // No server here: the open asks libjack itself and finds none.
      (void)JackMidiClient::open("Early", false, {});
    } catch (...) {
      return 2;
    }
    return 0;
  });
  EXPECT_EQ(status, 0);
}

// The early open activates and registers the ports it is given; the open
// that takes it finds them there, and addPort() hands them out by name and
// direction before it registers anything new (JACK would refuse a second
// port of the same name). The readiness is told once
// the early open is over, and at once when none is under way.
TEST_F(JackMidiSystemTest, PortsRegisteredAheadAreTakenByNameAndTheReadinessIsTold) {
  std::promise<void> told;
  JackMidiClient::openAhead("Early", {{"In", true}, {"Out", false}});
  JackMidiClient::whenOpenedAhead([&told] { told.set_value(); });
  ASSERT_EQ(told.get_future().wait_for(10s), std::future_status::ready);

  Peer peer("Watcher");
  ASSERT_TRUE(peer.ok());
  jack_client_t* watcher = peer.client().handle();
  auto client = JackMidiClient::open("Early", false, {});
  ASSERT_NE(client, nullptr);
  const int out = client->addPort("Out", false);
  const int in = client->addPort("In", true);
  const int other = client->addPort("Other", true);
  ASSERT_TRUE(in >= 0 && out >= 0 && other >= 0);
  EXPECT_EQ(client->portName(in), "Early:In");
  EXPECT_EQ(client->portName(out), "Early:Out");
  EXPECT_EQ(client->portName(other), "Early:Other");
  const char** ports = jack_get_ports(watcher, "^Early:", nullptr, 0);
  std::size_t count = 0;
  for (const char** p = ports; p && *p; ++p) ++count;
  jack_free(ports);
  EXPECT_EQ(count, 3u) << "each port once";

  bool toldAtOnce = false;
  JackMidiClient::whenOpenedAhead([&toldAtOnce] { toldAtOnce = true; });
  EXPECT_TRUE(toldAtOnce) << "no early open under way";
}

TEST_F(JackMidiSystemTest, TheProgramsLayerTakesTheClientOpenedAheadOnRequest) {
  ::setenv(MidiSystemFactory::environmentVariable, "jack", 1);
  MidiSystemFactory::openAhead();
  manager = std::make_unique<MIDIDeviceManager>(MidiSystemFactory::create());
  ::unsetenv(MidiSystemFactory::environmentVariable);
  manager->setMidiMessageDelegate(messages);
  manager->setMidiNotificationDelegate(notifications);
  EXPECT_EQ(manager->backend(), MidiBackend::jack);
  Peer peer("KR-7");
  ASSERT_TRUE(peer.ok());
  jack_client_t* c = peer.client().handle();
  const std::string own = std::string(MidiSystemFactory::clientName) + ":AppMidiInputPort";
  EXPECT_NE(jack_port_by_name(c, own.c_str()), nullptr);
  expectRoundTrip(peer);
  manager.reset();
  EXPECT_NE(JackMidiClient::open(MidiSystemFactory::clientName, true, {}), nullptr) << "the early client lingers";
}

TEST_F(JackMidiSystemTest, AnEventLongerThanThePortBufferTakesIsRefusedAtOnceAndOneThatFitsGoesOutWhole) {
  Peer sender("Sender");
  Peer receiver("Receiver");
  ASSERT_TRUE(sender.ok() && receiver.ok());
  ASSERT_EQ(jack_connect(sender.client().handle(), "Sender:Mix Control out", "Receiver:Mix Control in"), 0);
  ASSERT_TRUE(sender.client().waitCycles(3, std::chrono::seconds(5)));
  const std::size_t limit = sender.client().eventLimit();
  ASSERT_GT(limit, 0u) << "measured by the process callback";
  ASSERT_LE(limit, JackMidiClient::maxEventSize);

  Bytes fits(limit, 0x11);
  EXPECT_FALSE(sender.write(Bytes(limit + 1, 0x11)));
  ASSERT_TRUE(sender.write(fits));
  ASSERT_TRUE(waitFor([&] { return !receiver.received().empty(); }));
  ASSERT_TRUE(receiver.client().waitCycles(2, std::chrono::seconds(5)));
  EXPECT_EQ(receiver.received(), (std::vector<Bytes>{fits}));
  EXPECT_EQ(sender.client().dropped(), (MidiDropReport::Counts{0, 0}));
}

TEST_F(JackMidiSystemTest, AnAcceptedEventThatIsDroppedLaterIsCountedAndLogged) {
  LogCapture log;
  Peer sender("Sender");
  ASSERT_TRUE(sender.ok());
  // An event queued for a port that goes before the next cycle takes it;
  // a cycle falling between the two calls is rare, so a few tries.
  for (int attempt = 0; attempt < 20 && sender.client().dropped().outgoing == 0; ++attempt) {
    int slot = sender.client().addPort("Short-lived", false);
    ASSERT_GE(slot, 0);
    ASSERT_TRUE(sender.client().waitCycles(1, std::chrono::seconds(5)));
    ASSERT_TRUE(sender.client().write(slot, std::vector<std::uint8_t>{0x90, 60, 100}));
    sender.client().removePort(slot);
    ASSERT_TRUE(sender.client().waitCycles(2, std::chrono::seconds(5)));
  }
  ASSERT_EQ(sender.client().dropped().outgoing, 1u);
  ASSERT_TRUE(waitFor([&] { return !log.lines().empty(); })) << "written from the receive thread";
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"JACK MIDI: dropped 1 outgoing event (longer than the port "
                                                   "buffer takes, or the port gone); 1 since the client opened"}));
}

// A client that hands what it receives on as tasks of a loop of real time,
// the loop being this test's thread.
class JackLoopDeliveryTest : public JackMidiSystemTest {
protected:
  struct Delivered {
    std::thread::id thread;
    Bytes bytes;
    bool afterClose;
  };

  void openReceiver(JackWakePacer::Timing pacing) {
    JackMidiClient::Handlers handlers;
    handlers.onEvent = [this](int, std::span<const std::uint8_t> bytes) {
      delivered.push_back({std::this_thread::get_id(), Bytes(bytes.begin(), bytes.end()), closed.load()});
    };
    handlers.onShutdown = [this] { shutdowns.push_back(std::this_thread::get_id()); };
    handlers.onIncomingDropped = [this](std::uint64_t count) { droppedTold.push_back(count); };
    receiver = JackMidiClient::open("Receiver", true, std::move(handlers), {&loop, pacing});
    ASSERT_NE(receiver, nullptr);
    in = receiver->addPort("in", true);
    out = receiver->addPort("out", false);
    ASSERT_TRUE(in >= 0 && out >= 0);
  }

  // The sender's output to the receiver's input, in the graph.
  void connect(Peer& sender) {
    ASSERT_EQ(jack_connect(sender.client().handle(), "Sender:Mix Control out", "Receiver:in"), 0);
    ASSERT_TRUE(sender.client().waitCycles(3, std::chrono::seconds(5)));
  }

  // Runs the loop until `done` holds, or a way out of five seconds.
  bool runUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + 5s;
    std::function<void()> check = [&] {
      if (done() || std::chrono::steady_clock::now() >= until) {
        loop.quit();
        return;
      }
      loop.startTimer(2ms, check);
    };
    loop.post(check);
    loop.run();
    return done();
  }

  // Runs what the loop has been given so far, and returns.
  void runWhatWaits() {
    loop.post([this] { loop.quit(); });
    loop.run();
  }

  std::vector<Bytes> bytesDelivered() const {
    std::vector<Bytes> all;
    for (const auto& d : delivered) all.push_back(d.bytes);
    return all;
  }

  static JackWakePacer::Timing programPacing() {
    auto us = [](Duration d) { return std::chrono::duration_cast<std::chrono::microseconds>(d).count(); };
    return {us(PacketQueue::holdTime), us(PacketQueue::streamGap), us(PacketQueue::replyTime)};
  }

  LoopScheduler loop;
  SchedulerScope scope{loop};
  std::unique_ptr<JackMidiClient> receiver;
  int in = -1;
  int out = -1;
  std::atomic<bool> closed{false};
  std::vector<Delivered> delivered;
  std::vector<std::thread::id> shutdowns;
  std::vector<std::uint64_t> droppedTold;
};

TEST_F(JackLoopDeliveryTest, EventsArriveOnTheLoopsThreadInTheirOrder) {
  openReceiver(programPacing());
  Peer sender("Sender");
  ASSERT_TRUE(sender.ok());
  connect(sender);
  std::vector<Bytes> sent;
  for (std::uint8_t i = 0; i < 40; ++i) {
    sent.push_back({0x90, i, 100});
    ASSERT_TRUE(sender.write(sent.back()));
    // Some share a cycle, some come a cycle or more apart.
    if (i % 8 == 7) {
      ASSERT_TRUE(sender.client().waitCycles(1, std::chrono::seconds(5)));
    }
  }
  ASSERT_TRUE(runUntil([&] { return delivered.size() >= sent.size(); }));
  EXPECT_EQ(bytesDelivered(), sent);
  for (const auto& d : delivered) {
    EXPECT_EQ(d.thread, std::this_thread::get_id());
  }
}

// A peak-sized message that carries its number.
Bytes numberedMessage(std::uint32_t n) {
  Bytes b(17, 0x10);
  b.front() = 0xF0;
  b[1] = static_cast<std::uint8_t>(n & 0x7F);
  b[2] = static_cast<std::uint8_t>(n >> 7 & 0x7F);
  b.back() = 0xF7;
  return b;
}

std::uint32_t numberOf(const Bytes& b) { return static_cast<std::uint32_t>(b[1] | b[2] << 7); }

// The loop does not run while far more comes than the client holds for
// it: what it is handed once it runs again is the newest, in order, up to
// the last event sent, and it is told how many older ones gave way.
TEST_F(JackLoopDeliveryTest, ALoopThatStallsIsHandedTheNewestAndToldHowManyOlderGaveWay) {
#ifdef MIX_THREAD_SANITIZER
  // The race detector slows the process callbacks until the server skips
  // whole cycles of the flood (xruns), whose events no layer can see or
  // count; the other builds run this.
  GTEST_SKIP() << "a flood under the race detector loses cycles in the server";
#endif
  openReceiver(programPacing());
  Peer sender("Sender");
  ASSERT_TRUE(sender.ok());
  connect(sender);
  constexpr std::uint32_t count = 8000;
  for (std::uint32_t n = 0; n < count; ++n) {
    while (!sender.write(numberedMessage(n))) ASSERT_TRUE(sender.client().waitCycles(1, std::chrono::seconds(5)));
  }
  ASSERT_TRUE(sender.client().waitUntilSent(std::chrono::seconds(5)));
  ASSERT_TRUE(sender.client().waitCycles(3, std::chrono::seconds(5)));
  // A slow machine (a sanitizer's build) may stall the loop more than once,
  // each time told of its own: every event is handed on or told of.
  const auto told = [&] {
    std::uint64_t n = 0;
    for (auto d : droppedTold) n += d;
    return n;
  };
  ASSERT_TRUE(runUntil([&] {
    return !delivered.empty() && numberOf(delivered.back().bytes) == count - 1 && delivered.size() + told() == count;
  })) << "the newest event reaches the loop, and every other one is handed on or told of";
  const std::uint32_t first = numberOf(delivered.front().bytes);
  EXPECT_GT(first, 0u) << "a stalled loop cannot have been handed everything";
  EXPECT_EQ(droppedTold.front(), first) << "the oldest gave way first";
  for (std::size_t i = 1; i < delivered.size(); ++i) {
    ASSERT_LT(numberOf(delivered[i - 1].bytes), numberOf(delivered[i].bytes)) << "event " << i;
  }
  EXPECT_EQ(receiver->dropped().incoming, told());
}

// With holds far longer than the test, data that follows a ring closely
// stays held until a send: then it, and what comes after the send, is rung
// at once.
TEST_F(JackLoopDeliveryTest, DataAfterASendIsNotHeldAndASendEndsAHold) {
  const std::int64_t hour = 3'600'000'000;
  openReceiver({hour, hour, std::chrono::duration_cast<std::chrono::microseconds>(PacketQueue::replyTime).count()});
  Peer sender("Sender");
  ASSERT_TRUE(sender.ok());
  connect(sender);
  const Bytes first{0x90, 1, 1}, held{0x90, 2, 2}, reply{0xF0, 0x7E, 0x00, 0x06, 0x02, 0xF7};

  ASSERT_TRUE(sender.write(first));
  ASSERT_TRUE(runUntil([&] { return !delivered.empty(); })) << "the first data after quiet rings at once";
  ASSERT_TRUE(sender.write(held));
  ASSERT_TRUE(sender.client().waitUntilSent(std::chrono::seconds(5)));
  ASSERT_TRUE(sender.client().waitCycles(3, std::chrono::seconds(5)));
  runWhatWaits();
  EXPECT_EQ(bytesDelivered(), (std::vector<Bytes>{first})) << "held within the stream";

  ASSERT_TRUE(receiver->write(out, identityRequest));
  ASSERT_TRUE(runUntil([&] { return delivered.size() >= 2; })) << "the send ends the hold";
  ASSERT_TRUE(sender.write(reply));
  ASSERT_TRUE(runUntil([&] { return delivered.size() >= 3; })) << "the answer is not held";
  EXPECT_EQ(bytesDelivered(), (std::vector<Bytes>{first, held, reply}));
}

TEST_F(JackLoopDeliveryTest, AServerThatGoesAwayIsReportedOnceOnTheLoop) {
  openReceiver(programPacing());
  server.stop();
  ASSERT_TRUE(runUntil([&] { return !shutdowns.empty(); }));
  runWhatWaits();
  ASSERT_EQ(shutdowns.size(), 1u);
  EXPECT_EQ(shutdowns[0], std::this_thread::get_id());
  EXPECT_FALSE(receiver->alive());
  receiver.reset();
  runWhatWaits();
  EXPECT_EQ(shutdowns.size(), 1u);
}

// Data keeps coming while the client goes, on the loop, between two of its
// wakes: nothing is handed on after that, and what was handed on before
// came whole and in order.
TEST_F(JackLoopDeliveryTest, AClientClosedWithEventsInFlightHandsNothingOnAfterward) {
  openReceiver(programPacing());
  Peer sender("Sender");
  ASSERT_TRUE(sender.ok());
  connect(sender);
  std::atomic<bool> stop{false};
  std::vector<Bytes> sent;
  for (std::uint8_t i = 0; i < 200; ++i) sent.push_back({0x90, i, 100});
  std::thread writer([&] {
    for (const auto& bytes : sent) {
      if (stop.load()) return;
      sender.write(bytes);
      sender.client().waitCycles(1, std::chrono::seconds(5));
    }
  });
  const bool some = runUntil([&] { return delivered.size() >= 5; });
  loop.post([&] {
    closed = true;
    receiver.reset();
  });
  loop.startTimer(50ms, [&] { loop.quit(); });
  loop.run();
  stop = true;
  writer.join();
  ASSERT_TRUE(some);
  for (const auto& d : delivered) {
    EXPECT_FALSE(d.afterClose);
  }
  const auto got = bytesDelivered();
  ASSERT_LE(got.size(), sent.size());
  EXPECT_EQ(got, std::vector<Bytes>(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(got.size())));
}

}  // namespace
}  // namespace mix::device_link
