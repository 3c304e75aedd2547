// A whole day of the link, with the container built as the program builds
// it and only the plug-in side of the channels scripted.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app_core/providers/device_initialization_service.h"
#include "app_core/providers/device_keep_alive_service.h"
#include "app_core/providers/parameter/parameter_service.h"
#include "support/service_graph.h"
#include "support/stream_recorder.h"

namespace mix {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsSubsetOf;
using ::testing::Not;
using test::ServiceGraphTest;

// The universal MIDI identity request. It goes out before dumpRequest, an order that the exact
// comparisons of fake.sent rely on.
const std::vector<int> identityRequest = {0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7};
const std::vector<int> dumpRequest = {0xF0, 0x52, 0x00, 0x00, 0x2B, 0xF7};
const std::vector<int> keepAlive = {0xF0, 0x52, 0x00, 0x00, 0x31, 0x0B, 0xF7};
const std::vector<int> peak = {0xF0, 0x52, 0x00, 0x00, 0x31, 0x0A, 10, 0, 20, 0, 30, 0, 40, 0, 90, 91, 0xF7};
// Apart from two 1s, the values after the first seven bytes differ, so that one read from the
// wrong place shows: 60 is directMonitorLevel for channel 0, 41 directMonitorPan for channel 1, 71
// streamingLevel for channel 1, 50 streamingPan for channel 0 and 8 magnification for channel 1.
// The 1s are the two switches.
const std::vector<int> dump = {0xF0, 0x52, 0x00, 0x00, 0x2A, 0x0C, 0x00, 1, 60, 61, 40, 41, 70, 71, 50, 51, 1, 7, 8, 0xF7};

class ServiceGraphDay : public ServiceGraphTest {
protected:
  // What the root screen reads on its first build.
  void buildLikeTheScreen() {
    // Nothing is settled in this method, so a test can attach its recorders before the handshake
    // runs and see the whole course of it.
    start(Target::p614);
    read(DeviceKeepAliveService::provider);
    read(DeviceInitializationService::provider);
    read(MidiDeviceService::provider);
  }

  // Counts lines equal to the whole text, for places where a line must appear once and Contains
  // would accept repeats.
  int countLines(const std::vector<std::string>& lines, const std::string& text) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), text));
  }
};

// One run in stages, where a stage starts from the state that the one before left behind.
// takeLog() and fake.sent.clear() separate them, so taking one out lets earlier lines or messages
// into later checks.
TEST_F(ServiceGraphDay, FromPlugInToSleepAndWake) {
  fake.device = test::FakeInterface::Device{.dump = dump};
  // The foreign input stands first, so simply taking the first endpoint would fail. Input and
  // output have different handles, 101 and 201, and the connect line must show each in its own
  // place.
  fake.inputs = {{"Other Synth", "7"}, {"KR-7 Mix Control", "101"}};
  fake.outputs = {{"KR-7 Mix Control", "201"}};
  buildLikeTheScreen();
  auto& init = read(DeviceInitializationService::provider);
  auto& params = read(ParameterService::provider);
  auto& device = read(MidiDeviceService::provider);
  test::StreamRecorder<bool> initialized(init.isInitialized());
  test::StreamRecorder<ConnectionStatus> status(device.status());

  // Endpoints listed → pair found and connected → identity, reply, dump request, dump → initialised.
  settle();
  auto lines = takeLog();
  EXPECT_THAT((std::vector<std::string>{"IN [0] Other Synth\u3000(handle: 7)", "IN [1] KR-7 Mix Control\u3000(handle: 101)",
                                        "OUT[0] KR-7 Mix Control\u3000(handle: 201)",
                                        "Connect target device(input: 101, output: 201)."}),
              IsSubsetOf(lines));
  EXPECT_THAT(lines, Contains(HasSubstr("Receive identity reply: [240, 126, 0, 6, 2, 82, 114, 0, 8, 0, 49, 46, 48, 48, 247]")));
  EXPECT_THAT(lines, Contains("Receive global setting dump: " + formatBytes(dump)));
  EXPECT_EQ(fake.sent, (std::vector<std::vector<int>>{identityRequest, dumpRequest}));
  EXPECT_EQ(initialized.values.back(), true);
  // A second true would mean that one plug-in had completed the handshake twice.
  EXPECT_EQ(std::count(initialized.values.begin(), initialized.values.end(), true), 1);
  EXPECT_EQ(status.values.back(), ConnectionStatus::connected);

  // Every setting stream yields its dump value.
  struct Expect {
    ChannelSetting setting;
    int channel, value;
  };
  for (auto e : {Expect{ChannelSetting::directMonitorLevel, 0, 60}, Expect{ChannelSetting::directMonitorPan, 1, 41},
                 Expect{ChannelSetting::streamingLevel, 1, 71}, Expect{ChannelSetting::streamingPan, 0, 50},
                 Expect{ChannelSetting::magnification, 1, 8}}) {
    // A recorder opened long after the dump still gets the stored value, and gets it once.
    test::StreamRecorder<int> r(params.getChannelSetting(e.setting, e.channel));
    settle();
    EXPECT_THAT(r.values, ElementsAre(e.value)) << toString(e.setting) << e.channel;
  }
  test::StreamRecorder<int> music(params.getCommonSetting(CommonSetting::musicStreamingSw));
  test::StreamRecorder<int> loopback(params.getCommonSetting(CommonSetting::loopbackSw));
  settle();
  EXPECT_THAT(music.values, ElementsAre(1));
  EXPECT_THAT(loopback.values, ElementsAre(1));

  // A screen update goes out at once.
  fake.sent.clear();
  // The dump already set this pan to 50, so the update changes nothing and must be sent all the
  // same.
  params.updateChannelSetting(ChannelSetting::streamingPan, 0, 50);
  settle();
  EXPECT_EQ(fake.sent, (std::vector<std::vector<int>>{{0xF0, 0x52, 0x00, 0x00, 0x31, 0x04, 0x00, 0x32, 0xF7}}));

  // A device report is stored and not echoed.
  fake.sent.clear();
  // Lives to the end of the test, so verbose lines can turn up in the later logs too. Those are
  // searched for single lines and not compared whole.
  VerboseLog verbose;
  fake.deliver({0xF0, 0x52, 0x00, 0x00, 0x31, 0x05, 0x00, 0xF7});
  settle();
  EXPECT_THAT(loopback.values, ElementsAre(1, 0));
  EXPECT_TRUE(fake.sent.empty());
  EXPECT_THAT(takeLog(), Contains("Receive parameter change: [240, 82, 0, 0, 49, 5, 0, 247]"));

  // Keep-alive every 500 ms while peaks flow; no time-out.
  for (int i = 0; i < 30; ++i) {
    // Thirty rounds of 100 ms make 3000 ms, and at one keep-alive per 500 ms that is 6. The peak
    // comes before the advance, so the last one is 100 ms old when the loop ends.
    fake.deliver(peak);
    scheduler.advanceBy(100ms);
  }
  EXPECT_EQ(fake.sentCount(keepAlive), 6);
  EXPECT_EQ(fake.sentCount(identityRequest), 0);

  // The peaks stop: one second later the link is initialised again.
  takeLog();
  fake.sent.clear();
  // 100 + 899 = 999 ms of silence is still in time. The next millisecond makes it 1000 and sets
  // off the time-out.
  scheduler.advanceBy(899ms);  // the last peak came 100 ms ago
  EXPECT_THAT(takeLog(), Not(Contains("Device keep alive message is timeout. Try to reinitialize.")));
  scheduler.advanceBy(1ms);
  settle();
  lines = takeLog();
  EXPECT_EQ(countLines(lines, "Device keep alive message is timeout. Try to reinitialize."), 1);
  EXPECT_EQ(fake.sentCount(identityRequest), 1);
  EXPECT_EQ(fake.sentCount(dumpRequest), 1);
  EXPECT_EQ(initialized.values.back(), true);

  // Unplugged: the debounced notification withdraws the pair.
  fake.unplug();
  // Long enough for the debounce to run out. The two lines are then counted, since one unplugging
  // must be reported once.
  scheduler.advanceBy(500ms);
  lines = takeLog();
  EXPECT_EQ(countLines(lines, "Lost connection with connected device."), 1);
  EXPECT_EQ(countLines(lines, "Target device not found."), 1);
  EXPECT_EQ(initialized.values.back(), false);

  // Plugged in again: connected and initialised again.
  fake.sent.clear();
  fake.plugIn();
  scheduler.advanceBy(500ms);
  settle();
  EXPECT_THAT(takeLog(), Contains("Connect target device(input: 101, output: 201)."));
  EXPECT_EQ(fake.sent, (std::vector<std::vector<int>>{identityRequest, dumpRequest}));
  EXPECT_EQ(initialized.values.back(), true);

  // Sleep: disconnected. Wake: reconnect line, search, connect, handshake.
  power.sleep();
  settle();
  lines = takeLog();
  EXPECT_THAT(lines, Contains("App in onSleep."));
  EXPECT_THAT(lines, Contains("Disconnect target device(input: 101, output: 201)."));
  EXPECT_EQ(status.values.back(), ConnectionStatus::disconnected);
  EXPECT_EQ(initialized.values.back(), false);
  fake.sent.clear();
  // At one per 500 ms, five seconds would hold ten keep-alives if they went on during sleep.
  scheduler.advanceBy(5s);
  EXPECT_EQ(fake.sentCount(keepAlive), 0);

  power.wake();
  settle();
  lines = takeLog();
  EXPECT_THAT(lines, Contains("Receive AppLifecycleState.resumed notification. Try to reconnect midi device."));
  EXPECT_THAT(lines, Contains("Connect target device(input: 101, output: 201)."));
  EXPECT_EQ(fake.sent, (std::vector<std::vector<int>>{identityRequest, dumpRequest}));
  EXPECT_EQ(initialized.values.back(), true);
  EXPECT_EQ(status.values.back(), ConnectionStatus::connected);
}

TEST_F(ServiceGraphDay, MisbehavingInterfaces) {
  // Bytes and fragments between messages, and a begun message over the bound,
  // do not disturb the handshake.
  fake.device = test::FakeInterface::Device{.packetSize = 5};
  fake.plugIn();
  buildLikeTheScreen();
  auto& init = read(DeviceInitializationService::provider);
  test::StreamRecorder<bool> initialized(init.isInitialized());
  settle();
  // What follows disturbs a working link, so the test is pointless unless the link is up first.
  ASSERT_EQ(initialized.values.back(), true);
  std::vector<int> junk = {0xF0, 0x52};
  // Keeps the two bytes already there and adds 1998 of 0x01. As no 0xF7 ends it, the begun message
  // grows past the bound of 1024 bytes and has to be dropped.
  junk.resize(2000, 0x01);
  fake.deliver({0x90, 0x40, 0x7F, 0xF7});
  fake.deliver(junk);
  init.initialize();
  // Has to come before settle(), so that the unfinished fragment is already waiting when the reply
  // arrives.
  fake.deliver({0xF0, 0x52, 0x00});  // a fragment cut off by the reply's start byte
  settle();
  EXPECT_EQ(initialized.values.back(), true);
  EXPECT_THAT(takeLog(), Contains("Dropped a System Exclusive message longer than 1024 bytes."));
}

TEST_F(ServiceGraphDay, AConnectThatFailsOnOnePortShowsConnectionFailedAndNoHandshake) {
  fake.device = test::FakeInterface::Device{};
  fake.plugIn();
  // 101 is the handle of the input. An output that connects alone must not count as a connection,
  // so not even the identity request goes out.
  fake.refuseConnect = {"101"};
  buildLikeTheScreen();
  test::StreamRecorder<ConnectionStatus> status(read(MidiDeviceService::provider).status());
  settle();
  EXPECT_EQ(status.values.back(), ConnectionStatus::connectionFailed);
  EXPECT_TRUE(fake.sent.empty());
}

TEST_F(ServiceGraphDay, WithoutAnyPlugInEveryRunEndsQuietly) {
  // The handler is removed before the services are built, so their first calls already find nobody
  // to answer. Ten seconds then cover twenty keep-alive periods without a single line in the log.
  MethodChannel(messenger.plugins(), "device_link/device_method").setMethodCallHandler(nullptr);
  buildLikeTheScreen();
  scheduler.advanceBy(10s);
  EXPECT_TRUE(takeLog().empty());
}

}  // namespace
}  // namespace mix
