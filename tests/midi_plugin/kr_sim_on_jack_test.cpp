/*
 * Drives a kr-sim child process over real JACK ports and checks its replies, its reaction to
 * front-panel commands and the removal of its ports. Fixture tests start the simulator first, then
 * call connectTo, which fills the two endpoint fields that sending and the packet checks rely on.
 * Incoming packets collect in a recording delegate, and the helpers rebuild whole messages from
 * them and poll until one matches. The last test needs no server and only checks how the process
 * exits.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "midi_plugin/kr_sim_process.h"
#include "midi_plugin/private_jack_server.h"
#include "midi_plugin/recording_delegates.h"
#include "plugins/device_link/midi_device_manager.h"
#include "plugins/device_link/system/jack/jack_midi_system.h"
#include "runtime/scheduling/virtual_scheduler.h"

namespace mix::device_link {
namespace {

using mix::test::KrSimProcess;
using mix::test::PrivateJackServer;
using mix::test::waitFor;
using test::RecordingMessageDelegate;
using test::RecordingNotificationDelegate;
using Direction = MIDIDeviceManager::Direction;

const Bytes identityRequest{0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7};
// The fifth byte tells request from answer: 0x2B asks, and the dump comes back with 0x2A there.
const Bytes dumpRequest{0xF0, 0x52, 0x00, 0x00, 0x2B, 0xF7};

// The simulator, started on a private JACK server and seen through the
// plug-in's device manager, as the app sees it.
class KrSimOnJackTest : public ::testing::Test {
protected:
  // A skip or a fatal failure here keeps the test body from running, so no test meets a null
  // manager.
  void SetUp() override {
    if (KrSimProcess::path().empty()) GTEST_SKIP() << "kr-sim is not built";
    if (!server.running()) {
      if (mix::test::serverRequired()) FAIL() << "jackd did not start: " << server.failure();
      GTEST_SKIP() << "jackd did not start: " << server.failure();
    }
    manager = std::make_unique<MIDIDeviceManager>(std::make_shared<JackMidiSystem>());
    manager->setMidiMessageDelegate(messages);
    manager->setMidiNotificationDelegate(notifications);
  }

  // Returns the first endpoint with this exact name, or 0 when there is none; connectTo's wait
  // relies on 0 meaning absent.
  MidiEndpointRef find(Direction direction, const std::string& name) {
    for (const auto& d : manager->findMIDIDevices(direction)) {
      if (d.name == name) return d.endpointRef;
    }
    return 0;
  }

  // Finds the simulator's pair and connects its source.
  bool connectTo(const std::string& source, const std::string& destination) {
    // A started process may not have registered its ports yet, so both names are polled for before
    // either endpoint is stored.
    if (!waitFor([&] { return find(Direction::input, source) && find(Direction::output, destination); })) {
      return false;
    }
    fromSim = find(Direction::input, source);
    toSim = find(Direction::output, destination);
    return manager->connect(fromSim, Direction::input);
  }

  // Complete messages among everything received, in order.
  std::vector<Bytes> messagesReceived() const {
    std::vector<Bytes> complete;
    Bytes current;
    for (const auto& [id, packet] : messages->received()) {
      for (std::uint8_t b : packet) {
        // A new 0xF0 drops any unfinished message, and bytes outside a message are ignored. Packet
        // borders don't matter: a message split over five packets comes out as one.
        if (b == 0xF0) current.assign(1, b);
        else if (!current.empty()) current.push_back(b);
        if (b == 0xF7 && !current.empty()) {
          complete.push_back(current);
          current.clear();
        }
      }
    }
    return complete;
  }

  // Each poll searches everything recorded since the test began, so a message that came before the
  // latest send also counts as a match.
  bool received(const std::function<bool(const Bytes&)>& matches) {
    return waitFor([&] {
      auto all = messagesReceived();
      return std::any_of(all.begin(), all.end(), matches);
    });
  }
  bool received(const Bytes& message) {
    return received([&](const Bytes& m) { return m == message; });
  }

  // Members are destroyed in reverse order, so the manager goes before its delegates, the server
  // and this scheduler.
  VirtualScheduler scheduler;
  PrivateJackServer server;
  std::shared_ptr<RecordingMessageDelegate> messages = std::make_shared<RecordingMessageDelegate>();
  std::shared_ptr<RecordingNotificationDelegate> notifications = std::make_shared<RecordingNotificationDelegate>();
  std::unique_ptr<MIDIDeviceManager> manager;
  MidiEndpointRef fromSim = 0;
  MidiEndpointRef toSim = 0;
};

TEST_F(KrSimOnJackTest, PlaysTheInterfaceForTheApp) {
  KrSimProcess sim({"--backend", "jack"});
  ASSERT_TRUE(sim.started());
  ASSERT_TRUE(connectTo("KR-7 Mix Control out", "KR-7 Mix Control in"));

  ASSERT_TRUE(manager->send(toSim, identityRequest));
  EXPECT_TRUE(received(Bytes{0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, 0x72, 0x00, 0x08, 0x00, '1', '.', '0', '0', 0xF7}));
  EXPECT_TRUE(waitFor([&] { return sim.printed("[240, 126, 0, 6, 1, 247]"); }));

  ASSERT_TRUE(manager->send(toSim, dumpRequest));
  EXPECT_TRUE(received([](const Bytes& m) { return m.size() == 20 && m[4] == 0x2A; })) << "the KR-7's dump";
  EXPECT_TRUE(received([](const Bytes& m) { return m.size() == 17 && m[4] == 0x31 && m[5] == 10; }))
      << "peak data";

  // The level travels as one byte: 80 arrives as 0x50, after the channel 1.
  ASSERT_TRUE(sim.command("set streamingLevel 1 80"));
  EXPECT_TRUE(received(Bytes{0xF0, 0x52, 0x00, 0x00, 0x31, 0x03, 0x01, 0x50, 0xF7}));
  ASSERT_TRUE(manager->send(toSim, {0xF0, 0x52, 0x00, 0x00, 0x31, 0x04, 0x00, 0x32, 0xF7}));
  EXPECT_TRUE(waitFor([&] { return sim.printed("[240, 82, 0, 0, 49, 4, 0, 50, 247]"); }));

  EXPECT_EQ(sim.stop(), 0);
  // Work on the virtual scheduler runs only when driven, so each poll drains it before counting
  // removals, one for each of the two ports.
  EXPECT_TRUE(waitFor([&] {
    scheduler.runUntilIdle();
    auto events = notifications->events();
    return std::count(events.begin(), events.end(), MIDINotificationEvent::objectRemoved) >= 2;
  })) << "both ports go with the simulator";
  EXPECT_EQ(find(Direction::input, "KR-7 Mix Control out"), 0u);
}

TEST_F(KrSimOnJackTest, PlaysAnotherModelUnderAnotherPlatformsNames) {
  KrSimProcess sim({"--backend", "jack", "--model", "kr9", "--firmware", "2.10", "--port-name", "MIDIIN2 (KR-9)",
                    "--dest-port-name", "MIDIOUT2 (KR-9)", "--peak-rate", "0"});
  ASSERT_TRUE(sim.started());
  ASSERT_TRUE(connectTo("KR-9 MIDIIN2 (KR-9)", "KR-9 MIDIOUT2 (KR-9)"));
  ASSERT_TRUE(manager->send(toSim, identityRequest));
  EXPECT_TRUE(received(Bytes{0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, 0x72, 0x00, 0x09, 0x00, '2', '.', '1', '0', 0xF7}));
  ASSERT_TRUE(manager->send(toSim, dumpRequest));
  EXPECT_TRUE(received([](const Bytes& m) { return m.size() == 31 && m[4] == 0x2A; })) << "the KR-9's dump";
}

TEST_F(KrSimOnJackTest, SplitsItsMessagesIntoPacketsOfTheGivenSize) {
  // Peak messages would add packets of their own, so they are turned off: the 20-byte dump alone
  // then makes 20 / 4 = 5 packets.
  KrSimProcess sim({"--backend", "jack", "--split", "4", "--peak-rate", "0"});
  ASSERT_TRUE(sim.started());
  ASSERT_TRUE(connectTo("KR-7 Mix Control out", "KR-7 Mix Control in"));
  ASSERT_TRUE(manager->send(toSim, dumpRequest));
  ASSERT_TRUE(received([](const Bytes& m) { return m.size() == 20; }));
  auto packets = messages->received();
  EXPECT_EQ(packets.size(), 5u);
  for (const auto& [id, packet] : packets) {
    EXPECT_EQ(id, fromSim);
    EXPECT_LE(packet.size(), 4u);
  }
}

TEST(KrSimStartTest, EndsWithAReasonWhenItsMidiServiceIsMissing) {
  if (KrSimProcess::path().empty()) GTEST_SKIP() << "kr-sim is not built";
  if (::access("/dev/snd/seq", F_OK) == 0) GTEST_SKIP() << "this machine has an ALSA sequencer";
  KrSimProcess sim({"--backend", "alsa"});
  // This only shows that a process id was obtained; the missing sequencer shows up afterwards as
  // exit status 1.
  ASSERT_TRUE(sim.started());
  EXPECT_EQ(sim.waitForExit(), 1);
  // Error lines are gathered by a reader thread, so they may turn up shortly after the exit.
  EXPECT_TRUE(waitFor([&] { return !sim.errors().empty(); }));
}

}  // namespace
}  // namespace mix::device_link
