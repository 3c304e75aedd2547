#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "midi_plugin/private_jack_server.h"
#include "midi_plugin/recording_delegates.h"
#include "plugins/device_link/midi_device_manager.h"
#include "plugins/device_link/system/jack_midi_client.h"
#include "plugins/device_link/system/jack_midi_system.h"
#include "runtime/virtual_scheduler.h"

namespace mix::device_link {
namespace {

using mix::test::PrivateJackServer;
using test::RecordingMessageDelegate;
using test::RecordingNotificationDelegate;
using mix::test::waitFor;
using Direction = MIDIDeviceManager::Direction;
using Received = RecordingMessageDelegate::Received;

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

private:
  std::unique_ptr<JackMidiClient> client_;
  int out_ = -1;
  int in_ = -1;
  mutable std::mutex mutex_;
  std::vector<Bytes> received_;
};

class JackMidiSystemTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!server.running()) {
      if (mix::test::serverRequired()) FAIL() << "jackd did not start";
      GTEST_SKIP() << "jackd did not start";
    }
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
      auto events = notifications->events();
      return std::find(events.begin(), events.end(), event) != events.end();
    });
  }

  VirtualScheduler scheduler;
  PrivateJackServer server;
  std::shared_ptr<RecordingMessageDelegate> messages = std::make_shared<RecordingMessageDelegate>();
  std::shared_ptr<RecordingNotificationDelegate> notifications = std::make_shared<RecordingNotificationDelegate>();
  std::unique_ptr<MIDIDeviceManager> manager;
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

TEST_F(JackMidiSystemTest, SendsReachOnlyTheDestinationTheyName) {
  Peer first("KR-7");
  Peer second("Other");
  ASSERT_TRUE(first.ok() && second.ok());
  makeManager();
  MidiEndpointRef toFirst = find(Direction::output, "KR-7 Mix Control in");
  MidiEndpointRef toSecond = find(Direction::output, "Other Mix Control in");
  ASSERT_TRUE(toFirst && toSecond);

  const Bytes identityRequest{0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7};
  const Bytes dumpRequest{0xF0, 0x52, 0x00, 0x00, 0x2B, 0xF7};
  ASSERT_TRUE(manager->send(toFirst, identityRequest));
  ASSERT_TRUE(waitFor([&] { return !first.received().empty(); }));
  ASSERT_TRUE(manager->send(toSecond, dumpRequest));
  ASSERT_TRUE(waitFor([&] { return !second.received().empty(); }));
  // Both peers run in the same cycles: had the first still been connected,
  // it would have its copy by now too.
  ASSERT_TRUE(first.client().waitCycles(2, std::chrono::seconds(5)));

  EXPECT_EQ(first.received(), (std::vector<Bytes>{identityRequest}));
  EXPECT_EQ(second.received(), (std::vector<Bytes>{dumpRequest}));
  EXPECT_FALSE(manager->send(toFirst, Bytes(257, 0)));
  EXPECT_FALSE(manager->send(find(Direction::input, "KR-7 Mix Control out"), identityRequest))
      << "a source is no destination";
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

}  // namespace
}  // namespace mix::device_link
