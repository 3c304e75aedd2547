// Undo and redo on virtual time with the scripted interface: every kind of
// change is a step, undo sends only what still holds the step's value, and
// the history follows the link.
#include "app_core/providers/history/undo_history_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app_core/models/parameter_change.h"
#include "support/device_messages.h"
#include "support/future_outcome.h"
#include "support/service_graph.h"
#include "support/stream_recorder.h"

namespace mix {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using test::ServiceGraphTest;

using Messages = std::vector<std::vector<int>>;

using test::Outcome;
using test::watch;

// Every value of the KR-7's dump, in order: mode 0, direct monitor levels
// 10 and 11, pans 20 and 21, streaming levels 30 and 31, pans 40 and 41,
// loopback and the magnifications 0.
const std::vector<int> kr7Dump = {0xF0, 0x52, 0x00, 0x00, 0x2A, 0x0C, 0x00, 0,  10, 11, 20,
                                  21,   30,   31,   40,   41,   0,    0,    0, 0xF7};
// Given to channelSettingMessage to pick the streaming level when a test plays the front panel.
constexpr int streamingLevelCode = 3;

// Builds the bytes a test expects to find in fake.sent. The channel is given before the value
// here, but ChannelSettingData takes the value first, so swapping the two would still compile.
std::vector<int> channelChange(Parameter p, int channel, int value) {
  return buildParameterChange(ParameterChange{p, ChannelSettingData{value, channel}});
}
std::vector<int> commonChange(Parameter p, int value) {
  return buildParameterChange(ParameterChange{p, CommonSettingData{value}});
}

class UndoHistoryServiceTest : public ServiceGraphTest {
protected:
  // The device and its dump are in place before the container is built, so whatever the graph
  // reads at the first connection is kr7Dump. The preset store works beneath a temporary
  // directory, which keeps each test's files apart.
  void SetUp() override {
    fake.device = test::FakeInterface::Device{};
    fake.device->dump = kr7Dump;
    container = std::make_unique<Container>(std::vector<Override>{
        overrideWithValue(appTargetProvider, Target::p614),
        overrideWithValue(PresetStore::provider, PresetStore(presetRoot.path() + "/presets"))});
    // Made before the link comes up, as the screen makes it.
    history();
  }
  UndoHistoryService& history() { return read(UndoHistoryService::provider); }
  ParameterService& params() { return read(ParameterService::provider); }
  SetupService& setups() { return read(SetupService::provider); }
  void plugIn() {
    fake.plugIn();
    runFor(1s);
  }
  // Throws away the messages and log lines that bringing the link up caused, so that a test can
  // compare the whole of fake.sent with what its own steps sent.
  void connect() {
    plugIn();
    fake.sent.clear();
    takeLog();
  }
  // Moves virtual time on, then lets the work that became due finish. The time also counts towards
  // the second that separates two steps.
  void runFor(Duration d) {
    scheduler.advanceBy(d);
    settle();
  }
  void streamingLevel(int channel, int value) {
    params().updateChannelSetting(ChannelSetting::streamingLevel, channel, value);
    settle();
  }
  // Starts from the fake device's dump, not from what a test has changed since, so a test that
  // moved a setting must name its new value to keep the load from moving it back. A key that
  // matches no entry is passed over without a word.
  MixerSetup currentWith(std::vector<GlobalSettingDump::Entry> changes) {
    auto entries = parseGlobalSettingDump(fake.device->dump)->settings();
    for (const auto& [key, value] : changes) {
      for (auto& e : entries) {
        if (e.first == key) e.second = value;
      }
    }
    return setupFromValues(Target::p614, "1.00", GlobalSettingDump(entries));
  }
  // Listens just long enough to take the newest value. The stream must give a new listener a value
  // by the time settle returns, since back() needs a list that isn't empty.
  UndoHistoryService::State state() {
    test::StreamRecorder<UndoHistoryService::State> s(history().state());
    settle();
    return s.values.back();
  }
  // Lets a second pass, so that an undo of several paced messages is done when it returns. Tests
  // that look at an undo halfway call history().undo() themselves.
  std::shared_ptr<Outcome<std::string>> undo() {
    auto done = watch(history().undo());
    runFor(1s);
    return done;
  }
  std::shared_ptr<Outcome<std::string>> redo() {
    auto done = watch(history().redo());
    runFor(1s);
    return done;
  }

  QTemporaryDir presetRoot;
};

// The values are levels for channel 1, which starts at 30 in the dump; between is the virtual time
// that passes after each of them.
struct Gesture {
  const char* what;
  Duration between;
  std::vector<int> values;
};

// Takes WithParamInterface and not TestWithParam, because the fixture is already a gtest test and
// would otherwise have two Test bases.
class UndoGestureTest : public UndoHistoryServiceTest, public ::testing::WithParamInterface<Gesture> {};

// The screen sends each value of a gesture as it goes: a drag many a
// second, wheel notches and held keys a few.
TEST_P(UndoGestureTest, AGestureIsOneStepAndOneUndoSendsTheStartBack) {
  connect();
  for (int v : GetParam().values) {
    streamingLevel(0, v);
    runFor(GetParam().between);
  }
  // The step runs from the dump's value to the last one sent: the drag through 31, 33, 36, 40, 45
  // and 52 reads 30 → 52.
  EXPECT_EQ(state().undoText, "Channel 1 streaming level 30 → " + std::to_string(GetParam().values.back()))
      << GetParam().what;
  fake.sent.clear();
  auto done = undo();
  ASSERT_TRUE(done->value) << GetParam().what;
  // One message takes back the whole gesture; the values in between are not played backwards.
  EXPECT_EQ(fake.sent, (Messages{channelChange(Parameter::streamingLevel, 0, 30)})) << GetParam().what;
  EXPECT_FALSE(state().canUndo) << GetParam().what;
  EXPECT_EQ(state().redoText, *done->value);
}

// The gaps of 16, 120 and 400 ms all stay inside the second that joins changes of one setting.
INSTANTIATE_TEST_SUITE_P(Cases, UndoGestureTest,
                         ::testing::Values(Gesture{"a drag", 16ms, {31, 33, 36, 40, 45, 52}},
                                           Gesture{"a wheel burst", 120ms, {31, 32, 33, 34}},
                                           Gesture{"a key burst", 400ms, {35, 40, 45}}));

TEST_F(UndoHistoryServiceTest, APauseOfMoreThanASecondStartsAStep) {
  connect();
  streamingLevel(0, 40);
  // 1100 ms is past the joining second, so the 52 opens a second step that begins at 40, and one
  // undo goes back to 40 rather than 30.
  runFor(1100ms);
  streamingLevel(0, 52);
  EXPECT_EQ(state().undoText, "Channel 1 streaming level 40 → 52");
  undo();
  EXPECT_EQ(state().undoText, "Channel 1 streaming level 30 → 40");
}

TEST_F(UndoHistoryServiceTest, AFrontPanelChangeIsUndone) {
  connect();
  // These arrive from the device. Nothing is cleared before fake.sent is compared below, so the
  // check also shows that recording a reported change sends nothing.
  fake.deliver(test::channelSettingMessage(streamingLevelCode, 1, 60));
  fake.deliver(test::channelSettingMessage(streamingLevelCode, 1, 64));
  settle();
  EXPECT_EQ(state().undoText, "Channel 2 streaming level 31 → 64");
  auto done = undo();
  EXPECT_EQ(done->value, "Channel 2 streaming level 31 → 64");
  EXPECT_EQ(fake.sent, (Messages{channelChange(Parameter::streamingLevel, 1, 31)}));
  EXPECT_THAT(takeLog(), Contains("Undo Channel 2 streaming level 31 → 64."));
}

TEST_F(UndoHistoryServiceTest, ALoadIsOneStepUndonePacedInTheDumpsOrder) {
  connect();
  streamingLevel(0, 50);
  runFor(2s);
  // The level already holds 50 when the load names it, so the load changes three settings and its
  // undo sends three messages. The drag stays a step of its own.
  watch(setups().apply(currentWith({{"Parameter.streamingLevelCh0", 50},
                                    {"Parameter.streamingPanCh1", 64},
                                    {"Parameter.musicStreamingSw", 1},
                                    {"Parameter.magnificationCh0", 3}}),
                       SetupService::WhenNotConnected::refuse, "Load preset “show”"));
  runFor(1s);
  EXPECT_EQ(state().undoText, "Load preset “show”");
  fake.sent.clear();
  auto done = watch(history().undo());
  settle();
  // The first message goes out at once; each later one waits for SetupService::sendInterval, the
  // pace of a load. The two checks around the last millisecond pin that interval from both sides.
  EXPECT_EQ(fake.sent, (Messages{commonChange(Parameter::musicStreamingSw, 0)}));
  runFor(SetupService::sendInterval - 1ms);
  EXPECT_EQ(fake.sent.size(), 1u) << "faster than a load";
  runFor(1ms);
  EXPECT_EQ(fake.sent.size(), 2u);
  runFor(1s);
  EXPECT_EQ(fake.sent, (Messages{commonChange(Parameter::musicStreamingSw, 0),
                                 channelChange(Parameter::streamingPan, 1, 41),
                                 channelChange(Parameter::magnification, 0, 0)}));
  EXPECT_EQ(done->value, "Load preset “show”");
  // Undo is not a step: the drag before the load is next.
  EXPECT_EQ(state().undoText, "Channel 1 streaming level 30 → 50");
  EXPECT_EQ(state().redoText, "Load preset “show”");
}

TEST_F(UndoHistoryServiceTest, ASettingChangedSinceIsLeftAloneAndTheLogSaysSo) {
  connect();
  watch(setups().apply(currentWith({{"Parameter.streamingLevelCh0", 90}, {"Parameter.streamingLevelCh1", 91}}),
                       SetupService::WhenNotConnected::refuse, "Load setup “a.json”"));
  runFor(1s);
  fake.sent.clear();
  takeLog();
  // Not the undo() helper, which would let the whole undo run. Here the message for channel 1 has
  // gone and channel 2 is still waiting its turn, which leaves room for the knob to move.
  auto done = watch(history().undo());
  settle();
  // The front panel turns the second level before the undo's turn comes.
  fake.deliver(test::channelSettingMessage(streamingLevelCode, 1, 70));
  runFor(1s);
  // Channel 2 holds 70 where the step left 91, so its 31 is never sent. The undo still completes
  // with a value: a skipped setting is logged and is not an error.
  EXPECT_EQ(fake.sent, (Messages{channelChange(Parameter::streamingLevel, 0, 30)}));
  EXPECT_THAT(takeLog(), Contains("Undo skipped Channel 2 streaming level: changed since."));
  EXPECT_TRUE(done->value);
  // The front panel's turn is a step of its own, which dropped the redo side.
  EXPECT_EQ(state().undoText, "Channel 2 streaming level 91 → 70");
  EXPECT_EQ(state().redoText, "");
}

TEST_F(UndoHistoryServiceTest, RedoSendsTheStepAgainAndANewChangeDropsTheRedoSide) {
  connect();
  streamingLevel(0, 50);
  runFor(2s);
  streamingLevel(1, 60);
  // Both steps are now on the redo side. Redo takes the older one first, so channel 1 goes back to
  // 50 and channel 2's 31 → 60 is left as the next redo.
  undo();
  undo();
  fake.sent.clear();
  auto again = redo();
  EXPECT_EQ(again->value, "Channel 1 streaming level 30 → 50");
  EXPECT_EQ(fake.sent, (Messages{channelChange(Parameter::streamingLevel, 0, 50)}));
  EXPECT_EQ(state().redoText, "Channel 2 streaming level 31 → 60");
  params().updateCommonSetting(CommonSetting::loopbackSw, 1);
  settle();
  EXPECT_EQ(state().undoText, "Loopback 0 → 1");
  EXPECT_FALSE(state().canRedo);
  // An empty redo side completes with an error that carries a code, and not with an empty value.
  auto none = redo();
  ASSERT_TRUE(none->error);
  EXPECT_EQ(none->error->code, "nothing-to-redo");
}

TEST_F(UndoHistoryServiceTest, NothingToUndoAndADimmedMixerAreRefused) {
  connect();
  auto none = undo();
  ASSERT_TRUE(none->error);
  EXPECT_EQ(none->error->message, "nothing to undo");
  streamingLevel(0, 50);
  EXPECT_TRUE(state().canUndo);
  fake.unplug();
  runFor(1s);
  // Without a link canUndo turns false although the step and its text remain, so the text alone
  // doesn't tell whether an undo is possible.
  EXPECT_FALSE(state().canUndo);
  EXPECT_EQ(state().undoText, "Channel 1 streaming level 30 → 50") << "the history is kept";
  fake.sent.clear();
  auto refused = undo();
  ASSERT_TRUE(refused->error);
  EXPECT_EQ(refused->error->message, "not connected");
  EXPECT_THAT(fake.sent, IsEmpty());
}

TEST_F(UndoHistoryServiceTest, AfterTheLinkIsInitialisedAgainStepsChangedElsewhereAreDropped) {
  connect();
  streamingLevel(0, 50);
  runFor(2s);
  streamingLevel(1, 60);
  runFor(2s);
  // The third step is channel 1 again, 50 → 55, so the history now expects 55 on channel 1 and 60
  // on channel 2. The new dump reports 70 and 60: both steps of channel 1 go, and channel 2's step
  // stays.
  streamingLevel(0, 55);
  fake.unplug();
  runFor(1s);
  // Channel 1's level was turned while the program did not hear; channel 2
  // holds what the history expects.
  fake.device->dump = {0xF0, 0x52, 0x00, 0x00, 0x2A, 0x0C, 0x00, 0, 10, 11, 20, 21, 70, 60, 40, 41, 0, 0, 0, 0xF7};
  takeLog();
  plugIn();
  EXPECT_THAT(takeLog(), Contains("Undo history: dropped 2 steps changed elsewhere."));
  EXPECT_EQ(state().undoText, "Channel 2 streaming level 31 → 60");
  fake.sent.clear();
  undo();
  EXPECT_EQ(fake.sent, (Messages{channelChange(Parameter::streamingLevel, 1, 31)}));
  EXPECT_FALSE(state().canUndo);
  // The same dump again drops nothing and says nothing.
  fake.unplug();
  runFor(1s);
  // Index 13 is channel 2's streaming level, 60 in the dump above. The undo has just set it to 31,
  // so the dump must say 31 to agree with the history; the undone step then stays ready for redo.
  fake.device->dump[13] = 31;
  plugIn();
  for (const std::string& line : takeLog()) EXPECT_EQ(line.find("Undo history"), std::string::npos) << line;
  EXPECT_EQ(state().redoText, "Channel 2 streaming level 31 → 60");
}

TEST_F(UndoHistoryServiceTest, AGroupOfChangesIsOneStep) {
  connect();
  // Both updates are made inside the callback and so fall into one group, whose given name becomes
  // the step's text in place of the settings' names.
  auto done = watch(history().asOneStep<Unit>("OSC bundle", [&] {
    params().updateChannelSetting(ChannelSetting::streamingLevel, 0, 1);
    return params().updateChannelSetting(ChannelSetting::streamingLevel, 1, 2);
  }));
  settle();
  ASSERT_TRUE(done->value);
  EXPECT_EQ(state().undoText, "OSC bundle");
  fake.sent.clear();
  undo();
  EXPECT_EQ(fake.sent, (Messages{channelChange(Parameter::streamingLevel, 0, 30),
                                 channelChange(Parameter::streamingLevel, 1, 31)}));
}

TEST_F(UndoHistoryServiceTest, TheHistoryHoldsTheNewestTwoHundredSteps) {
  connect();
  for (int i = 0; i < 210; ++i) {
    // Channels alternate, and each write differs from the last one on its channel: i % 7 shifts by
    // 2 between i and i + 2, as in 50, 52, 54, 56, 51 for channel 1. No write is lost as
    // unchanged, and 1100 ms keeps the 210 steps apart.
    params().updateChannelSetting(ChannelSetting::streamingLevel, i % 2, 50 + i % 7 + (i % 2) * 10);
    runFor(1100ms);
  }
  // Counts until an undo completes without a value. The ten oldest of the 210 steps have made way,
  // which leaves 200.
  int undone = 0;
  while (undo()->value) ++undone;
  EXPECT_EQ(undone, 200);
}

}  // namespace
}  // namespace mix
