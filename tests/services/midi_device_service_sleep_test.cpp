// The MIDI device service's part in a system sleep: the sleep/wake plug-in
// holds the system until the pair has been let go, so the service says
// ready only once its disconnect has completed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app_core/providers/midi/midi_device_service.h"
#include "support/service_graph.h"
#include "support/stream_recorder.h"

namespace mix {
namespace {

using namespace std::chrono_literals;
using testing::ServiceGraphTest;

enum class DisconnectAnswer { yes, no, failure, never };

struct SleepCase {
  const char* name;
  bool pair;
  DisconnectAnswer answer;
  int readyCalls;
};

class ReadyForSleepAfterDisconnect : public ServiceGraphTest, public ::testing::WithParamInterface<SleepCase> {};

TEST_P(ReadyForSleepAfterDisconnect, OnlyOnceThePairIsLetGo) {
  const SleepCase& c = GetParam();
  if (c.pair) fake.plugIn();
  fake.holdDisconnects = true;
  testing::StreamRecorder<ConnectionStatus> status(read(MidiDeviceService::provider).status());
  settle();
  ASSERT_EQ(status.values.back(), c.pair ? ConnectionStatus::connected : ConnectionStatus::disconnected);

  power.sleep();
  settle();
  if (c.pair) {
    EXPECT_EQ(fake.heldDisconnectCount(), 2u);
    // Well past the plug-in's cap: the app does not give up waiting itself.
    scheduler.advanceBy(10s);
    EXPECT_EQ(power.readyCalls(), 0) << "ready before the pair was let go";
  }
  switch (c.answer) {
    case DisconnectAnswer::yes: fake.answerHeldDisconnects(true); break;
    case DisconnectAnswer::no: fake.answerHeldDisconnects(false); break;
    case DisconnectAnswer::failure: fake.failHeldDisconnects(); break;
    case DisconnectAnswer::never: break;
  }
  settle();
  EXPECT_EQ(power.readyCalls(), c.readyCalls);

  // The wake's search is not held up by anything from the sleep.
  fake.holdDisconnects = false;
  power.wake();
  scheduler.advanceBy(1s);
  EXPECT_EQ(power.readyCalls(), c.readyCalls);
  if (c.pair) EXPECT_EQ(status.values.back(), ConnectionStatus::connected);
}

INSTANTIATE_TEST_SUITE_P(
    MidiDeviceService, ReadyForSleepAfterDisconnect,
    ::testing::Values(SleepCase{"pairLetGo", true, DisconnectAnswer::yes, 1},
                      SleepCase{"disconnectRefused", true, DisconnectAnswer::no, 1},
                      SleepCase{"disconnectFailed", true, DisconnectAnswer::failure, 1},
                      SleepCase{"disconnectNeverAnswers", true, DisconnectAnswer::never, 0},
                      SleepCase{"noPair", false, DisconnectAnswer::never, 1}),
    [](const auto& info) { return std::string(info.param.name); });

using MidiDeviceServiceSleepTest = ServiceGraphTest;

TEST_F(MidiDeviceServiceSleepTest, ADisconnectThatOutlivedItsSleepDoesNotAnswerForTheNext) {
  fake.plugIn();
  fake.holdDisconnects = true;
  read(MidiDeviceService::provider);
  settle();
  power.sleep();
  settle();
  power.wake();
  scheduler.advanceBy(1s);  // the wake's search connects the pair again
  power.sleep();
  settle();
  ASSERT_EQ(fake.heldDisconnectCount(), 4u);

  fake.answerHeldDisconnects(true, 2);
  settle();
  EXPECT_EQ(power.readyCalls(), 0) << "the first sleep's disconnect answered for the second";
  fake.answerHeldDisconnects(true);
  settle();
  EXPECT_EQ(power.readyCalls(), 1);
}

}  // namespace
}  // namespace mix
