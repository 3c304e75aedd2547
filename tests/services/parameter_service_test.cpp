/*
 * Runs the parameter service in the service container against a fake interface and checks what its
 * setting streams yield, what bytes leave and what is logged. Values reach the store from three
 * sides: a dump during the handshake, a change reported by the interface, and an update by a
 * caller, which is stored once the interface has taken it. The work is asynchronous, so the tests
 * deliver or update, call settle(), and then look at the recorders.
 */
#include "app_core/providers/parameter/parameter_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app_core/providers/device_initialization_service.h"
#include "support/service_graph.h"
#include "support/stream_recorder.h"

namespace mix {
namespace {

using ::testing::ElementsAre;
using test::ServiceGraphTest;

class ParameterServiceTest : public ServiceGraphTest {
protected:
  // Plugs in a default interface before the test body reads a provider, so that the services find
  // it when they start.
  void SetUp() override {
    fake.device = test::FakeInterface::Device{};
    fake.plugIn();
  }
  ParameterService& params() { return read(ParameterService::provider); }
  // Brings the link up through the handshake, then empties the log and the sent list. Without
  // that, the identity and dump requests would stand in front of the messages that the tests
  // compare exactly.
  void initialise() {
    params();
    read(DeviceInitializationService::provider);
    settle();
    takeLog();
    fake.sent.clear();
  }
};

TEST_F(ParameterServiceTest, BeforeAnyDumpEveryStreamYieldsZeroAtOnce) {
  test::StreamRecorder<int> level(params().getChannelSetting(ChannelSetting::streamingLevel, 1));
  settle();
  EXPECT_THAT(level.values, ElementsAre(0));
}

TEST_F(ParameterServiceTest, ATwoChannelDumpLeavesChannelThreeAndHeadphoneAtZero) {
  // After the first seven bytes come twelve values, the last being magnification for channel 1,
  // hence 12. Nothing in them belongs to channel 3 or headphoneBSelect, so those stay at 0.
  fake.device->dump = {0xF0, 0x52, 0x00, 0x00, 0x2A, 0x0C, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 11, 12, 0xF7};
  initialise();
  test::StreamRecorder<int> ch3(params().getChannelSetting(ChannelSetting::streamingLevel, 3));
  test::StreamRecorder<int> hp(params().getCommonSetting(CommonSetting::headphoneBSelect));
  test::StreamRecorder<int> mag1(params().getChannelSetting(ChannelSetting::magnification, 1));
  settle();
  EXPECT_THAT(ch3.values, ElementsAre(0));
  EXPECT_THAT(hp.values, ElementsAre(0));
  EXPECT_THAT(mag1.values, ElementsAre(12));
}

TEST_F(ParameterServiceTest, AnUpdateIsStoredYieldedOnItsKeyOnlyAndSent) {
  initialise();
  test::StreamRecorder<int> ch0(params().getChannelSetting(ChannelSetting::streamingPan, 0));
  test::StreamRecorder<int> ch1(params().getChannelSetting(ChannelSetting::streamingPan, 1));
  settle();
  params().updateChannelSetting(ChannelSetting::streamingPan, 0, 50);
  settle();
  EXPECT_THAT(ch0.values, ElementsAre(0, 50));
  EXPECT_THAT(ch1.values, ElementsAre(0));
  EXPECT_EQ(fake.sent, (std::vector<std::vector<int>>{{0xF0, 0x52, 0x00, 0x00, 0x31, 0x04, 0x00, 0x32, 0xF7}}));
}

TEST_F(ParameterServiceTest, StoringTheSameValueAgainYieldsItAgain) {
  initialise();
  test::StreamRecorder<int> loop(params().getCommonSetting(CommonSetting::loopbackSw));
  settle();
  // Equal updates are not merged: both are sent and both yield, which gives 0, 1, 1.
  params().updateCommonSetting(CommonSetting::loopbackSw, 1);
  params().updateCommonSetting(CommonSetting::loopbackSw, 1);
  settle();
  EXPECT_THAT(loop.values, ElementsAre(0, 1, 1));
  EXPECT_EQ(fake.sentCount({0xF0, 0x52, 0x00, 0x00, 0x31, 0x05, 0x01, 0xF7}), 2);
}

TEST_F(ParameterServiceTest, ADumpMakesEveryOpenStreamYieldOnce) {
  initialise();
  test::StreamRecorder<int> music(params().getCommonSetting(CommonSetting::musicStreamingSw));
  settle();
  // Runs the handshake again. The new dump also holds 0, yet the open stream yields it, so a
  // listener cannot take a yield as a sign that the value differs.
  read(DeviceInitializationService::provider).initialize();
  settle();
  EXPECT_THAT(music.values, ElementsAre(0, 0));
}

// Logged only when asked for (--verbose).
TEST_F(ParameterServiceTest, AReportedChangeIsStoredLoggedWhenVerboseAndNotEchoed) {
  initialise();
  test::StreamRecorder<int> loop(params().getCommonSetting(CommonSetting::loopbackSw));
  settle();
  takeLog();
  fake.deliver({0xF0, 0x52, 0x00, 0x00, 0x31, 0x05, 0x01, 0xF7});
  settle();
  EXPECT_THAT(takeLog(), ::testing::IsEmpty());
  // Verbose logging holds from here to the end of the scope, so the report above stays unlogged
  // and the next one appears.
  VerboseLog verbose;
  fake.deliver({0xF0, 0x52, 0x00, 0x00, 0x31, 0x05, 0x00, 0xF7});
  settle();
  EXPECT_THAT(loop.values, ElementsAre(0, 1, 0));
  EXPECT_THAT(takeLog(), ElementsAre("Receive parameter change: [240, 82, 0, 0, 49, 5, 0, 247]"));
  EXPECT_TRUE(fake.sent.empty());
}

// MIDI lets a clock or active-sensing byte fall between the pieces of a
// report; the setting must still change.
TEST_F(ParameterServiceTest, AReportSplitByRealTimePacketsStillChangesTheSetting) {
  VerboseLog verbose;
  initialise();
  test::StreamRecorder<int> loop(params().getCommonSetting(CommonSetting::loopbackSw));
  settle();
  // Leaving out the lone 0xFE and 0xF8 and joining the rest gives F0 52 00 00 31 05 01 F7,
  // loopbackSw set to 1, which is logged as a single message.
  for (const std::vector<int>& packet : std::vector<std::vector<int>>{
           {0xF0, 0x52, 0x00}, {0xFE}, {0x00, 0x31, 0x05}, {0xF8}, {0x01, 0xF7}}) {
    fake.deliver(packet);
  }
  settle();
  EXPECT_THAT(loop.values, ElementsAre(0, 1));
  EXPECT_THAT(takeLog(), ElementsAre("Receive parameter change: [240, 82, 0, 0, 49, 5, 1, 247]"));
}

TEST_F(ParameterServiceTest, PeakDataIsForwardedWithoutALogLine) {
  VerboseLog verbose;
  initialise();
  test::StreamRecorder<WavePeakData> peaks(params().onUpdateWavePeakData());
  settle();
  // The four levels take two seven-bit bytes each, low one first: 0x7F 0x7F is 127 + 127 * 128 =
  // 16383, and 0, 1 is 0 + 1 * 128 = 128. The last two values, 100 and 127, take one byte each.
  fake.deliver({0xF0, 0x52, 0x00, 0x00, 0x31, 0x0A, 0x7F, 0x7F, 0, 0, 0, 1, 5, 0, 100, 127, 0xF7});
  settle();
  ASSERT_EQ(peaks.values.size(), 1u);
  EXPECT_EQ(peaks.values[0], (WavePeakData{{{16383, 0}, {128, 5}}, 100, 127}));
  EXPECT_TRUE(takeLog().empty());
}

TEST_F(ParameterServiceTest, ChannelCommandsAreLoggedAsUnknown) {
  initialise();
  takeLog();
  fake.deliver({0xF0, 0x52, 0x00, 0x00, 0x31, 0x08, 0x01, 0xF7});
  settle();
  // The line about the unknown type does not depend on verbose logging. The receive line does, and
  // it comes first.
  EXPECT_THAT(takeLog(), ElementsAre("Unknown ParameterChangeData type.")) << "without --verbose";
  VerboseLog verbose;
  fake.deliver({0xF0, 0x52, 0x00, 0x00, 0x31, 0x08, 0x01, 0xF7});
  settle();
  EXPECT_THAT(takeLog(), ElementsAre("Receive parameter change: [240, 82, 0, 0, 49, 8, 1, 247]", "Unknown ParameterChangeData type."));
}

// The store holds what the interface was last sent or reported: a change
// the interface never got is not stored, and its caller is told.
struct UpdateCase {
  const char* name;
  bool paired;
  bool refused;
  // What the stream yields, starting with the 0 that is there before the update. An 80 at the end
  // marks an update that was taken.
  std::vector<int> values;
  const char* logged;
};

class UpdateOutcome : public ParameterServiceTest, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(UpdateOutcome, StoresOnlyWhatTheInterfaceWasSent) {
  const VerboseLog verbose;
  if (GetParam().paired) {
    initialise();
  } else {
    // The endpoints are gone before params() creates the service, so the update meets a link that
    // was never connected.
    fake.unplug();
    fake.inputs.clear();
    params();
    settle();
    takeLog();
  }
  if (GetParam().refused) fake.refuseSend = {fake.deviceOutput};
  test::StreamRecorder<int> level(params().getChannelSetting(ChannelSetting::directMonitorLevel, 0));
  settle();
  std::optional<Error> error;
  bool done = false;
  params().updateChannelSetting(ChannelSetting::directMonitorLevel, 0, 80).then([&](Unit) { done = true; },
                                                                                  [&](Error e) { error = e; });
  settle();
  EXPECT_EQ(level.values, GetParam().values);
  // One of the two callbacks must have run and not the other: done for a change that was sent,
  // error for one that was not.
  const bool taken = GetParam().values.back() == 80;
  EXPECT_EQ(done, taken);
  ASSERT_EQ(error.has_value(), !taken);
  if (error) {
    EXPECT_EQ(error->code, "send-failed");
  }
  EXPECT_THAT(takeLog(), ElementsAre(GetParam().logged));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateOutcome,
    ::testing::Values(
        UpdateCase{"taken", true, false, {0, 80}, "Send midi message: [240, 82, 0, 0, 49, 1, 0, 80, 247]"},
        UpdateCase{"refused", true, true, {0}, "Failed to send midi message."},
        UpdateCase{"disconnected", false, false, {0}, "Failed to send midi message(device not connected)."}),
    [](const auto& instance) { return std::string(instance.param.name); });

// A refused change leaves the value the interface last reported, and the
// same change sent again once the link takes it is stored.
TEST_F(ParameterServiceTest, AfterARefusedChangeTheReportedValueStaysAndTheNextChangeIsStored) {
  initialise();
  fake.deliver({0xF0, 0x52, 0x00, 0x00, 0x31, 0x03, 0x01, 0x28, 0xF7});  // streamingLevel 1 = 40
  settle();
  // Opened after the report has settled, so the record starts at 40. The refused 90 adds nothing,
  // and the repeat yields 90 once.
  test::StreamRecorder<int> level(params().getChannelSetting(ChannelSetting::streamingLevel, 1));
  settle();
  fake.refuseSend = {fake.deviceOutput};
  params().updateChannelSetting(ChannelSetting::streamingLevel, 1, 90);
  settle();
  fake.refuseSend.clear();
  params().updateChannelSetting(ChannelSetting::streamingLevel, 1, 90);
  settle();
  EXPECT_THAT(level.values, ElementsAre(40, 90));
}

TEST_F(ParameterServiceTest, KeepAliveCommandIsSentAndNothingStored) {
  initialise();
  params().sendCommonCommand();
  settle();
  EXPECT_EQ(fake.sent, (std::vector<std::vector<int>>{{0xF0, 0x52, 0x00, 0x00, 0x31, 0x0B, 0xF7}}));
}

// A screen item can hold a setting stream longer than the service lives
// (the container goes first when the program ends): listened to then, it
// yields nothing and reads no store.
TEST_F(ParameterServiceTest, AStreamListenedToAfterTheServiceIsGoneYieldsNothing) {
  initialise();
  params().updateChannelSetting(ChannelSetting::streamingLevel, 1, 90);
  // Taken while the service lives, but not listened to until the container is gone. With the
  // service still there it would yield the 90 set above.
  Stream<int> level = params().getChannelSetting(ChannelSetting::streamingLevel, 1);
  container.reset();
  test::StreamRecorder<int> late(level);
  settle();
  EXPECT_TRUE(late.events.empty());
}

}  // namespace
}  // namespace mix
