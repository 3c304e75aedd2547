#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "plugins/device_link/midi_device_manager.h"
#include "plugins/device_link/system/midi_system_factory.h"
#include "runtime/scheduling/virtual_scheduler.h"

namespace mix {
namespace {

using device_link::MIDIDeviceManager;
using Direction = MIDIDeviceManager::Direction;

// The first three fields are the input, the last three the expected outcome. With no request, ALSA
// closed and JACK answering, each probe runs once and JACK is chosen.
struct ChoiceCase {
  std::optional<std::string> requested;
  bool alsaOpens;
  bool jackAnswers;
  MidiBackend chosen;
  // The counts tell a followed request from a lucky probe: "ALSA" in capitals also ends at the
  // ALSA backend, but with one probe instead of none.
  int alsaProbes;
  int jackProbes;
};

class MidiBackendChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(MidiBackendChoiceTest, FollowsTheRequestElseTheFirstServiceThatAnswers) {
  const auto& c = GetParam();
  int alsaProbes = 0, jackProbes = 0;
  std::optional<std::string_view> requested;
  // The view borrows the parameter's string, which outlives the call.
  if (c.requested) requested = *c.requested;
  MidiBackend chosen = MidiSystemFactory::choose(
      requested, {[&] { return ++alsaProbes, c.alsaOpens; }, [&] { return ++jackProbes, c.jackAnswers; }});
  EXPECT_EQ(chosen, c.chosen);
  EXPECT_EQ(alsaProbes, c.alsaProbes);
  EXPECT_EQ(jackProbes, c.jackProbes);
}

INSTANTIATE_TEST_SUITE_P(Cases, MidiBackendChoiceTest,
                         ::testing::Values(
                             // A request is followed without probing, even when that service is missing.
                             ChoiceCase{"alsa", false, true, MidiBackend::alsa, 0, 0},
                             ChoiceCase{"jack", true, false, MidiBackend::jack, 0, 0},
                             ChoiceCase{std::nullopt, true, true, MidiBackend::alsa, 1, 0},
                             ChoiceCase{std::nullopt, false, true, MidiBackend::jack, 1, 1},
                             ChoiceCase{std::nullopt, false, false, MidiBackend::none, 1, 1},
                             // Anything else is no request.
                             ChoiceCase{"pipewire", false, true, MidiBackend::jack, 1, 1},
                             ChoiceCase{"ALSA", true, false, MidiBackend::alsa, 1, 0}));

// This machine has no ALSA sequencer; with no JACK server either, the app
// must simply see no MIDI endpoints.
class NoMidiServiceTest : public ::testing::Test {
protected:
  // A skip here keeps the test body from running. The process id makes the server name one that no
  // running server should have.
  void SetUp() override {
    if (::access("/dev/snd/seq", F_OK) == 0) GTEST_SKIP() << "this machine has an ALSA sequencer";
    std::string nobody = "mixtest-nobody-" + std::to_string(::getpid());
    ::setenv("JACK_DEFAULT_SERVER", nobody.c_str(), 1);
    ::unsetenv(MidiSystemFactory::environmentVariable);
  }

  static void expectNothingToFind(MIDIDeviceManager& manager) {
    EXPECT_TRUE(manager.findMIDIDevices(Direction::input).empty());
    EXPECT_TRUE(manager.findMIDIDevices(Direction::output).empty());
    EXPECT_FALSE(manager.connect(1, Direction::input));
    EXPECT_FALSE(manager.disconnect(1, Direction::input));
    EXPECT_FALSE(manager.send(1, {0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7}));
  }

  // As a fixture member it outlives the managers that the test bodies create as locals.
  VirtualScheduler scheduler;
};

TEST_F(NoMidiServiceTest, FallsBackToALayerWithEmptyListsAndKeepsLooking) {
  EXPECT_EQ(MidiSystemFactory::chooseForThisMachine(), MidiBackend::none);
  std::shared_ptr<MidiSystem> system = MidiSystemFactory::create();
  MIDIDeviceManager manager(system);
  EXPECT_EQ(manager.backend(), MidiBackend::none);
  EXPECT_NE(manager.outputPortRef(), 0u);
  expectNothingToFind(manager);
  // Four virtual seconds pass without real waiting; a task still pending afterwards shows that the
  // search has not given up.
  scheduler.advanceBy(std::chrono::seconds(4));
  EXPECT_EQ(manager.backend(), MidiBackend::none);
  EXPECT_GT(scheduler.pendingCount(), 0u) << "the next probe";
}

TEST_F(NoMidiServiceTest, ARequestedServiceThatIsMissingFindsNothingEither) {
  for (const char* requested : {"alsa", "jack"}) {
    ::setenv(MidiSystemFactory::environmentVariable, requested, 1);
    MidiBackend backend = MidiSystemFactory::chooseForThisMachine();
    // The request alone decides here, so the missing service is still the answer.
    EXPECT_EQ(backend, std::string(requested) == "alsa" ? MidiBackend::alsa : MidiBackend::jack);
    // The layer of that service alone cannot open its client.
    MIDIDeviceManager direct(MidiSystemFactory::create(backend));
    EXPECT_EQ(direct.midiClientRef(), 0u) << requested;
    expectNothingToFind(direct);
    // The program's layer opens one on the empty layer and waits.
    MIDIDeviceManager waiting(MidiSystemFactory::create());
    EXPECT_NE(waiting.midiClientRef(), 0u) << requested;
    EXPECT_EQ(waiting.backend(), MidiBackend::none);
    expectNothingToFind(waiting);
  }
}

}  // namespace
}  // namespace mix
