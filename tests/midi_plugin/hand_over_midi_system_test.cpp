#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "midi_plugin/recording_delegates.h"
#include "plugins/device_link/midi_device_manager.h"
#include "plugins/device_link/system/hand_over_midi_system.h"
#include "support/midi/in_memory_midi_system.h"
#include "plugins/device_link/system/midi_system_factory.h"
#include "runtime/scheduling/virtual_scheduler.h"

namespace mix {
namespace {

using mix::test::InMemoryMidiSystem;

using namespace std::chrono_literals;
using device_link::MIDIDeviceManager;
using device_link::MIDINotificationEvent;
using device_link::test::RecordingMessageDelegate;
using device_link::test::RecordingNotificationDelegate;
using Direction = MIDIDeviceManager::Direction;

// Two services that answer from given moments of virtual time on, with
// layers held in memory; counts every probe and keeps every layer built.
class StandInServices {
public:
  explicit StandInServices(VirtualScheduler& scheduler) : scheduler_(scheduler) {}

  // Empty means the service never answers; 0s means it answers from the first probe on.
  std::optional<Duration> alsaFrom;
  std::optional<Duration> jackFrom;
  // Layers built before this refuse the client.
  Duration refuseClientUntil{0};
  int alsaProbes = 0;
  int jackProbes = 0;
  // The pointers do not own: each layer belongs to whoever received it from build(), so an entry
  // may be followed only while that layer lives. The size also counts layers that refused the
  // client.
  std::vector<std::pair<MidiBackend, InMemoryMidiSystem*>> built;

  // The callbacks capture this object, so it has to outlive any manager made from them.
  MidiServices services() {
    // ALSA stands first, which is what gives it precedence when both answer. The comma expression
    // counts the probe before it answers, so failed probes count too.
    return {{{MidiBackend::alsa, [this] { return ++alsaProbes, answers(alsaFrom); }, [this] { return build(MidiBackend::alsa); }},
             {MidiBackend::jack, [this] { return ++jackProbes, answers(jackFrom); }, [this] { return build(MidiBackend::jack); }}}};
  }

  // The layer in use: the last one built that took the client.
  InMemoryMidiSystem* last() { return built.empty() ? nullptr : built.back().second; }

private:
  // The moment itself counts as answering: with 2s, the probe at two seconds already succeeds.
  bool answers(const std::optional<Duration>& from) const { return from && scheduler_.now() >= *from; }

  std::unique_ptr<MidiSystem> build(MidiBackend backend) {
    auto system = std::make_unique<InMemoryMidiSystem>();
    system->setBackend(backend);
    // Decided once, when the layer is built: a layer built too early goes on refusing, and only
    // one built at or after the moment takes the client.
    if (scheduler_.now() < refuseClientUntil) system->failures().clientCreate = kMidiServerStartErr;
    built.emplace_back(backend, system.get());
    return system;
  }

  VirtualScheduler& scheduler_;
};

struct HandOverCase {
  const char* what;
  // Only "alsa" and "jack" restrict the choice; with no value, or another text such as "pipewire",
  // both services are probed.
  std::optional<std::string> requested;
  std::optional<Duration> alsaFrom;
  std::optional<Duration> jackFrom;
  MidiBackend atStart;
  // Empty when the backend never changes within the ten seconds.
  std::optional<Duration> handOverAt;
  MidiBackend atEnd;
  // By ten seconds, the start included.
  int alsaProbes;
  int jackProbes;
};

class HandOverChoiceTest : public ::testing::TestWithParam<HandOverCase> {
protected:
  VirtualScheduler scheduler;
  // Holds a reference to the scheduler, which therefore has to be declared before it.
  StandInServices world{scheduler};
  std::shared_ptr<RecordingNotificationDelegate> notifications = std::make_shared<RecordingNotificationDelegate>();
};

TEST_P(HandOverChoiceTest, UsesTheFirstServiceThatAnswersNowOrAtALaterTwoSecondProbe) {
  const auto& c = GetParam();
  world.alsaFrom = c.alsaFrom;
  world.jackFrom = c.jackFrom;
  std::optional<std::string_view> requested;
  if (c.requested) requested = *c.requested;
  MIDIDeviceManager manager(MidiSystemFactory::create(requested, world.services()));
  manager.setMidiNotificationDelegate(notifications);
  EXPECT_EQ(manager.backend(), c.atStart);
  EXPECT_NE(manager.outputPortRef(), 0u) << "the client and ports exist with or without a service";

  std::optional<Duration> handOverAt;
  // The last step ends exactly at ten seconds, so a probe due then is still counted: a forced ALSA
  // that never answers is probed at 0, 2, 4, 6, 8 and 10 seconds, six times.
  while (scheduler.now() < 10s) {
    scheduler.advanceBy(100ms);
    if (!handOverAt && manager.backend() != c.atStart) handOverAt = scheduler.now();
  }
  EXPECT_EQ(handOverAt, c.handOverAt);
  EXPECT_EQ(manager.backend(), c.atEnd);
  EXPECT_EQ(world.alsaProbes, c.alsaProbes);
  EXPECT_EQ(world.jackProbes, c.jackProbes);
  // Only a later hand-over is announced; a service found at the start causes no notification.
  const std::size_t added = handOverAt ? 1 : 0;
  EXPECT_EQ(notifications->events(), std::vector<MIDINotificationEvent>(added, MIDINotificationEvent::objectAdded))
      << "a hand-over makes the app search again";
}

// JACK is probed only when ALSA has not answered in the same round. With both from 3s, the rounds
// at 0 and 2 seconds ask both in vain and the one at 4 finds ALSA, which makes three ALSA probes
// and two JACK probes.
INSTANTIATE_TEST_SUITE_P(
    Cases, HandOverChoiceTest,
    ::testing::Values(
        HandOverCase{"AlsaAtStart", std::nullopt, 0s, 0s, MidiBackend::alsa, std::nullopt, MidiBackend::alsa, 1, 0},
        HandOverCase{"JackOnlyAtStart", std::nullopt, std::nullopt, 0s, MidiBackend::jack, std::nullopt,
                     MidiBackend::jack, 1, 1},
        HandOverCase{"JackAfterFiveSecondsIsFoundAtSix", std::nullopt, std::nullopt, 5s, MidiBackend::none, 6s,
                     MidiBackend::jack, 4, 4},
        HandOverCase{"BothAtOnceAlsaWins", std::nullopt, 3s, 3s, MidiBackend::none, 4s, MidiBackend::alsa, 3, 2},
        HandOverCase{"AlsaFirstWins", std::nullopt, 1s, 3s, MidiBackend::none, 2s, MidiBackend::alsa, 2, 1},
        HandOverCase{"ForcedAlsaWaitsForAlsaOnly", "alsa", std::nullopt, 0s, MidiBackend::none, std::nullopt,
                     MidiBackend::none, 6, 0},
        HandOverCase{"ForcedJackWaitsForJackOnly", "jack", 0s, 2s, MidiBackend::none, 2s, MidiBackend::jack, 0, 2},
        HandOverCase{"ForcedJackAtStart", "jack", 0s, 0s, MidiBackend::jack, std::nullopt, MidiBackend::jack, 0, 1},
        HandOverCase{"AnythingElseIsNoRequest", "pipewire", std::nullopt, 4s, MidiBackend::none, 4s,
                     MidiBackend::jack, 3, 3}),
    [](const auto& instance) { return std::string(instance.param.what); });

class HandOverTest : public ::testing::Test {
protected:
  // Set the moments in `world` before calling this, as the first probe runs inside create().
  void makeManager(std::optional<std::string_view> requested = std::nullopt) {
    manager = std::make_unique<MIDIDeviceManager>(MidiSystemFactory::create(requested, world.services()));
    manager->setMidiNotificationDelegate(notifications);
    manager->setMidiMessageDelegate(messages);
  }

  VirtualScheduler scheduler;
  StandInServices world{scheduler};
  std::shared_ptr<RecordingNotificationDelegate> notifications = std::make_shared<RecordingNotificationDelegate>();
  std::shared_ptr<RecordingMessageDelegate> messages = std::make_shared<RecordingMessageDelegate>();
  // Declared last so that it is destroyed first, while the services, delegates and scheduler it
  // uses still exist.
  std::unique_ptr<MIDIDeviceManager> manager;
};

TEST_F(HandOverTest, TheNewServiceGetsTheClientAndPortsUnderTheSameNamesAndCallbacks) {
  world.jackFrom = 1s;
  makeManager();
  // Taken while no service answers, to be compared after the hand-over: the app may keep these
  // references although the layer beneath has changed.
  const auto client = manager->midiClientRef();
  const auto input = manager->inputPortRef();
  const auto output = manager->outputPortRef();
  EXPECT_FALSE(manager->send(7, {0xF0, 0xF7})) << "nothing to send to yet";
  scheduler.advanceBy(2s);
  ASSERT_EQ(manager->backend(), MidiBackend::jack);

  InMemoryMidiSystem& jack = *world.last();
  EXPECT_EQ(jack.clientName(), "AppMidiClient");
  std::vector<std::string> names;
  // Looks through the low references for ports that exist; finding exactly two names also shows
  // that no port was created twice.
  for (MidiPortRef p = 1; p < 10; ++p) {
    if (auto n = jack.portName(p)) names.push_back(*n);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"AppMidiInputPort", "AppMidiOutputPort"}));
  EXPECT_EQ(manager->midiClientRef(), client);
  EXPECT_EQ(manager->inputPortRef(), input);
  EXPECT_EQ(manager->outputPortRef(), output);

  auto source = jack.addSource("KR-7", "Mix Control");
  auto destination = jack.addDestination("KR-7", "Mix Control");
  ASSERT_EQ(manager->findMIDIDevices(Direction::input).size(), 1u);
  ASSERT_TRUE(manager->connect(source, Direction::input));
  jack.deliverFrom(source, MidiPacketList::single(Bytes{0x90, 60, 100}));
  EXPECT_EQ(messages->received(), (std::vector<RecordingMessageDelegate::Received>{{source, {0x90, 60, 100}}}));
  ASSERT_TRUE(manager->send(destination, {0xF0, 0xF7}));
  EXPECT_EQ(jack.sends().size(), 1u);

  jack.notify(MidiNotificationId::objectRemoved);
  scheduler.runUntilIdle();
  // The first event comes from the hand-over itself, the second from the notify() above.
  EXPECT_EQ(notifications->events(),
            (std::vector<MIDINotificationEvent>{MIDINotificationEvent::objectAdded, MIDINotificationEvent::objectRemoved}))
      << "the new layer's own notifications reach the manager";
}

TEST_F(HandOverTest, AServiceThatAnswersButRefusesTheClientIsAskedAgainLater) {
  world.jackFrom = 0s;
  world.refuseClientUntil = 3s;
  makeManager();
  EXPECT_EQ(manager->backend(), MidiBackend::none);
  scheduler.advanceBy(2s);
  EXPECT_EQ(manager->backend(), MidiBackend::none);
  scheduler.advanceBy(2s);
  EXPECT_EQ(manager->backend(), MidiBackend::jack);
  // Layers were built at 0 and 2 seconds, both before 3s and so refused, and at 4 seconds, when
  // the client was taken.
  EXPECT_EQ(world.built.size(), 3u);
}

TEST_F(HandOverTest, StopsLookingOnceHandedOverOrDisposed) {
  world.alsaFrom = 2s;
  makeManager("alsa");
  scheduler.advanceBy(2s);
  ASSERT_EQ(manager->backend(), MidiBackend::alsa);
  const int probes = world.alsaProbes;
  // Long enough for five more probes, had the search gone on.
  scheduler.advanceBy(10s);
  EXPECT_EQ(world.alsaProbes, probes);

  // With ALSA silent again the new manager finds nothing and keeps a probe scheduled, so the
  // destruction below has something to cancel.
  world.alsaFrom.reset();
  makeManager("alsa");
  manager.reset();
  EXPECT_EQ(scheduler.pendingCount(), 0u) << "no probe left behind";
}

}  // namespace
}  // namespace mix
