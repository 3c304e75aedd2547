// The MIDI device service's part in a system sleep: the sleep/wake plug-in
// holds the system until the pair has been let go, so the service says
// ready only once its disconnect has completed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app_core/providers/device_initialization_service.h"
#include "app_core/providers/midi/midi_device_service.h"
#include "support/service_graph.h"
#include "support/stream_recorder.h"

namespace mix {
namespace {

using namespace std::chrono_literals;
using test::ServiceGraphTest;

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
  test::StreamRecorder<ConnectionStatus> status(read(MidiDeviceService::provider).status());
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
  if (c.pair) {
    EXPECT_EQ(status.values.back(), ConnectionStatus::connected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    MidiDeviceService, ReadyForSleepAfterDisconnect,
    ::testing::Values(SleepCase{"pairLetGo", true, DisconnectAnswer::yes, 1},
                      SleepCase{"disconnectRefused", true, DisconnectAnswer::no, 1},
                      SleepCase{"disconnectFailed", true, DisconnectAnswer::failure, 1},
                      SleepCase{"disconnectNeverAnswers", true, DisconnectAnswer::never, 0},
                      SleepCase{"noPair", false, DisconnectAnswer::never, 1}),
    [](const auto& instance) { return std::string(instance.param.name); });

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

// The sleep comes while the connect is on its way: the sleep's disconnect
// sees no pair, so the connect's answer must not publish one.
TEST_F(MidiDeviceServiceSleepTest, AConnectAnsweredDuringTheSleepIsUndoneBeforeTheSleepGoesOn) {
  const std::vector<int> identityRequest = {0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7};
  fake.device = test::FakeInterface::Device{};
  fake.plugIn();
  fake.holdConnects = true;
  auto& device = read(MidiDeviceService::provider);
  test::StreamRecorder<std::optional<MidiDeviceInfo>> pairs(device.connectedDevice());
  test::StreamRecorder<ConnectionStatus> status(device.status());
  test::StreamRecorder<bool> initialized(read(DeviceInitializationService::provider).isInitialized());
  settle();
  ASSERT_EQ(fake.heldConnectCount(), 2u);

  power.sleep();
  settle();
  EXPECT_EQ(power.readyCalls(), 0) << "ready while a connect was on its way";
  fake.holdDisconnects = true;
  fake.answerHeldConnects();
  settle();
  EXPECT_EQ(fake.heldDisconnectCount(), 2u) << "both ports are let go";
  EXPECT_EQ(power.readyCalls(), 0) << "ready before the ports were let go";
  fake.answerHeldDisconnects(true);
  settle();
  EXPECT_EQ(power.readyCalls(), 1);
  EXPECT_THAT(pairs.values, ::testing::Each(std::optional<MidiDeviceInfo>()));
  EXPECT_EQ(status.values.back(), ConnectionStatus::disconnected);
  EXPECT_THAT(takeLog(), ::testing::Contains("Disconnect target device(input: 101, output: 201)."));

  // Asleep, a setup change starts no search.
  fake.calls.clear();
  fake.notify(1);
  scheduler.advanceBy(5s);
  EXPECT_TRUE(fake.calls.empty());
  EXPECT_EQ(fake.sentCount(identityRequest), 0);

  // The wake finds the link down and runs the whole handshake.
  fake.holdConnects = false;
  fake.holdDisconnects = false;
  power.wake();
  settle();
  EXPECT_EQ(status.values.back(), ConnectionStatus::connected);
  EXPECT_EQ(fake.sentCount(identityRequest), 1);
  EXPECT_EQ(initialized.values.back(), true);
}

}  // namespace
}  // namespace mix
