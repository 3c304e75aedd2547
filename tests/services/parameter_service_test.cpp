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
  void SetUp() override {
    fake.device = test::FakeInterface::Device{};
    fake.plugIn();
  }
  ParameterService& params() { return read(ParameterService::provider); }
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
  EXPECT_THAT(takeLog(), ElementsAre("Unknown ParameterChangeData type.")) << "without --verbose";
  VerboseLog verbose;
  fake.deliver({0xF0, 0x52, 0x00, 0x00, 0x31, 0x08, 0x01, 0xF7});
  settle();
  EXPECT_THAT(takeLog(), ElementsAre("Receive parameter change: [240, 82, 0, 0, 49, 8, 1, 247]", "Unknown ParameterChangeData type."));
}

TEST_F(ParameterServiceTest, AnUpdateWhileDisconnectedIsStoredAndTheSendDropped) {
  fake.unplug();
  fake.inputs.clear();
  params();
  settle();
  takeLog();
  test::StreamRecorder<int> level(params().getChannelSetting(ChannelSetting::directMonitorLevel, 0));
  params().updateChannelSetting(ChannelSetting::directMonitorLevel, 0, 80);
  settle();
  EXPECT_THAT(level.values, ElementsAre(0, 80));
  EXPECT_THAT(takeLog(), ElementsAre("Failed to send midi message(device not connected)."));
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
  Stream<int> level = params().getChannelSetting(ChannelSetting::streamingLevel, 1);
  container.reset();
  test::StreamRecorder<int> late(level);
  settle();
  EXPECT_TRUE(late.events.empty());
}

}  // namespace
}  // namespace mix
