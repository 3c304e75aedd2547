/*
 * Drives the handshake with the interface against a fake device and a hand-stepped scheduler: an
 * identity request, then a dump request, then isInitialized turns true. Two further fixtures start
 * from a finished handshake and cover what depends on it: reading the dump again after lost input,
 * and the keep-alive with its watch on peak data. Both clear the sent messages and the log in
 * SetUp, so the counts in their tests leave the first handshake out.
 */
#include "app_core/providers/device_initialization_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app_core/providers/device_keep_alive_service.h"
#include "app_core/providers/midi/identity_request_service.h"
#include "support/service_graph.h"
#include "support/stream_recorder.h"

namespace mix {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using test::ServiceGraphTest;

const std::vector<int> identityRequest = {0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7};
const std::vector<int> dumpRequest = {0xF0, 0x52, 0x00, 0x00, 0x2B, 0xF7};
const std::vector<int> keepAlive = {0xF0, 0x52, 0x00, 0x00, 0x31, 0x0B, 0xF7};

class HandshakeTest : public ServiceGraphTest {
protected:
  DeviceInitializationService& init() { return read(DeviceInitializationService::provider); }
  // A default Device answers both requests; a test overrides just the field it is about. The
  // device is set before the plug-in so that it can answer as soon as the pair is found.
  void playDevice(test::FakeInterface::Device d = {}) {
    fake.device = d;
    fake.plugIn();
  }
};

TEST_F(HandshakeTest, IdentityThenDumpThenInitialised) {
  playDevice();
  test::StreamRecorder<bool> initialized(init().isInitialized());
  settle();
  EXPECT_EQ(fake.sent, (std::vector<std::vector<int>>{identityRequest, dumpRequest}));
  EXPECT_EQ(initialized.values.back(), true);
  auto lines = takeLog();
  // The log prints bytes in decimal: 240 is 0xF0, and 49, 46, 48, 48 are the ASCII characters of
  // version 1.00.
  EXPECT_THAT(lines, ::testing::Contains(::testing::StartsWith("Receive identity reply: [240, 126, 0, 6, 2, 82, 114, 0, 8, 0, 49, 46, 48, 48, 247]")));
  EXPECT_THAT(lines, ::testing::Contains(::testing::StartsWith("Receive global setting dump: [240, 82, 0, 0, 42, 12, 0,")));
}

TEST_F(HandshakeTest, AListenerAfterInitialisationGetsTrueAtOnce) {
  playDevice();
  init();
  settle();
  test::StreamRecorder<bool> late(init().isInitialized());
  settle();
  EXPECT_THAT(late.values, ElementsAre(true));
}

TEST_F(HandshakeTest, NoIdentityReplyGivesSixSendsAndOneErrorLine) {
  playDevice({.answersIdentity = false});
  test::StreamRecorder<bool> initialized(init().isInitialized());
  // Each attempt waits 1000 ms for a reply, so the requests go out at 0, 1, 2, 3, 4 and 5 s and
  // the handshake fails at 6 s.
  scheduler.advanceBy(7s);  // the six attempts, and not yet the retry 2 s later
  EXPECT_EQ(fake.sentCount(identityRequest), 6);
  EXPECT_EQ(fake.sentCount(dumpRequest), 0);
  auto lines = takeLog();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("MidiMessageService initialize error: ", 0) == 0; }), 1);
  EXPECT_THAT(lines, ::testing::Contains("MidiMessageService initialize error: TimeoutException after 1000 ms: No stream event"));
  EXPECT_EQ(initialized.values.back(), false);
}

TEST_F(HandshakeTest, AReplyFromAnotherDeviceIdOrFamilyIsIgnoredSilently) {
  for (auto d : {test::FakeInterface::Device{.deviceId = 0x10}, test::FakeInterface::Device{.memberCode = 0x0A}}) {
    playDevice(d);
    // Drops the services of the previous round, so the second device meets a handshake that starts
    // from nothing.
    container.reset();
    takeLog();
    test::StreamRecorder<bool> initialized(init().isInitialized());
    // Long enough for the attempts at 0, 1 and 2 s, so the wrong reply is passed over more than
    // once.
    scheduler.advanceBy(2500ms);
    EXPECT_EQ(initialized.values.back(), false);
    EXPECT_THAT(takeLog(), ::testing::Not(::testing::Contains(::testing::StartsWith("Receive identity reply"))));
    initialized.cancel();
  }
}

// A version the interface would never spell is no identity of it: passed
// over as another device's reply is, so the real reply that follows within
// the same attempt is the one taken.
TEST_F(HandshakeTest, AReplyWithAGarbledVersionIsPassedOverForTheRealOneAfterIt) {
  playDevice({.answersIdentity = false});
  test::StreamRecorder<IdentityReply> identity(read(IdentityRequestService::provider).onReply());
  test::StreamRecorder<bool> initialized(init().isInitialized());
  settle();
  for (const char* garbled : {"\x01\x02\x03\x04", "1.\xC3\x30"}) {
    fake.device->firmware = garbled;
    fake.deliver(fake.identityReply(), fake.deviceInput);
    settle();
  }
  EXPECT_EQ(fake.sentCount(dumpRequest), 0);
  EXPECT_EQ(initialized.values.back(), false);
  fake.device->firmware = "1.00";
  fake.deliver(fake.identityReply(), fake.deviceInput);
  settle();
  // The garbled replies must not come out of onReply either, so the recorder holds just the good
  // one.
  ASSERT_EQ(identity.values.size(), 1u);
  EXPECT_EQ(identity.values[0].version, "1.00");
  EXPECT_EQ(initialized.values.back(), true);
  // Still one request: all three replies fell within the first attempt's 1000 ms, so it was not a
  // resend that brought the good one.
  EXPECT_EQ(fake.sentCount(identityRequest), 1);
  const auto lines = takeLog();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Receive identity reply", 0) == 0; }), 1);
  EXPECT_THAT(lines, ::testing::Not(::testing::Contains(::testing::StartsWith("MidiMessageService initialize error"))));
}

TEST_F(HandshakeTest, ADumpThatNeverComesGivesSixDumpAttempts) {
  playDevice({.answersDump = false});
  test::StreamRecorder<bool> initialized(init().isInitialized());
  scheduler.advanceBy(7s);
  // The dump has six attempts of its own; a missing dump does not send the handshake back to the
  // identity request.
  EXPECT_EQ(fake.sentCount(identityRequest), 1);
  EXPECT_EQ(fake.sentCount(dumpRequest), 6);
  EXPECT_EQ(initialized.values.back(), false);
  auto lines = takeLog();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("MidiMessageService initialize error", 0) == 0; }), 1);
}

TEST_F(HandshakeTest, ADumpSplitOverThreePacketsIsReassembled) {
  // With 7 bytes to a packet, the first part of the dump is only F0 52 00 00 2A 0C 00, without the
  // closing F7, so no single packet can be taken for the whole message.
  playDevice({.packetSize = 7});
  test::StreamRecorder<bool> initialized(init().isInitialized());
  settle();
  EXPECT_EQ(initialized.values.back(), true);
}

TEST_F(HandshakeTest, ThePairLostDuringTheDumpCancelsTheRequestWithoutAnError) {
  playDevice({.answersDump = false});
  test::StreamRecorder<bool> initialized(init().isInitialized());
  // Dump requests have gone out at 0 and 1 s. The unplug at 1.2 s is acted on after the 500 ms
  // debounce, at 1.7 s, which is before a third attempt would be due at 2 s.
  scheduler.advanceBy(1200ms);
  fake.unplug();
  scheduler.advanceBy(10s);
  EXPECT_EQ(fake.sentCount(dumpRequest), 2);
  EXPECT_EQ(initialized.values.back(), false);
  EXPECT_THAT(takeLog(), ::testing::Not(::testing::Contains(::testing::HasSubstr("initialize error"))));
}

TEST_F(HandshakeTest, TheSamePairPublishedAgainStartsNoSecondHandshake) {
  fake.device = test::FakeInterface::Device{};
  init();
  settle();
  // A setup notification and a wake close together start two searches that
  // both connect the same pair.
  fake.plugIn();
  scheduler.advanceBy(499ms);
  scheduler.startTimer(1ms, [&] { power.wake(); });  // right after the debounce fires
  scheduler.advanceBy(1ms);
  settle();
  // Two connects show that both searches really ran; without that, the single identity request
  // below would prove nothing.
  EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "connect 101 0"), 2);
  EXPECT_EQ(fake.sentCount(identityRequest), 1);
}

TEST_F(HandshakeTest, TheDumpReachesTheParameterServiceBeforeAnyListenerSeesTrue) {
  playDevice({.dump = {0xF0, 0x52, 0x00, 0x00, 0x2A, 0x0C, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 11, 12, 0xF7}});
  auto& params = read(ParameterService::provider);
  std::vector<int> firstLevelAfterTrue;
  Subscription level;
  // Subscribes to the level from inside the callback for true, so the first value received is what
  // the parameter service held at that moment. If true came before the dump was applied, that
  // value would not be the dump's 7.
  auto sub = init().isInitialized().listen([&](const bool& v) {
    if (!v) return;
    level = params.getChannelSetting(ChannelSetting::streamingLevel, 1).listen([&](const int& l) { firstLevelAfterTrue.push_back(l); });
  });
  settle();
  ASSERT_FALSE(firstLevelAfterTrue.empty());
  EXPECT_EQ(firstLevelAfterTrue.front(), 7);
}

// Received data that was lost may have carried a change made at the
// device: the dump is read again once the losses have stopped for 500 ms.
class LostInputTest : public HandshakeTest {
protected:
  void SetUp() override {
    playDevice({.dump = dumpWithLevel(7)});
    test::StreamRecorder<bool> initialized(init().isInitialized());
    settle();
    ASSERT_EQ(initialized.values.back(), true);
    fake.sent.clear();
    takeLog();
  }
  // The dump with streaming level 1 at `level`.
  static std::vector<int> dumpWithLevel(int level) {
    // Streaming level 1 is the seventh value after the seven header bytes, so `level` sits at
    // index 13.
    return {0xF0, 0x52, 0x00, 0x00, 0x2A, 0x0C, 0x00, 1, 2, 3, 4, 5, 6, level, 8, 9, 1, 11, 12, 0xF7};
  }
  // A loss arrives as a map with a packet count on the same channel as the MIDI data, hence the
  // raw delivery.
  void lose(std::int64_t packets) { fake.deliverRaw(Value(Value::Map{{"inputLost", packets}})); }
  const std::vector<int> peak = {0xF0, 0x52, 0x00, 0x00, 0x31, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF7};
  static constexpr const char* line = "Input from the KR-7 was lost; asking for the global setting dump again.";
};

TEST_F(LostInputTest, TheDumpIsAskedForAgainOnceNoInputWasLostFor500msAndTheMixerShowsIt) {
  auto& params = read(ParameterService::provider);
  test::StreamRecorder<int> level(params.getChannelSetting(ChannelSetting::streamingLevel, 1));
  test::StreamRecorder<WavePeakData> peaks(params.onUpdateWavePeakData());
  settle();
  // A change at the device's front panel, lost in a flood.
  fake.device->dump = dumpWithLevel(40);
  // Losses 300 ms apart for a while, peak data flowing between them.
  for (int i = 0; i < 5; ++i) {
    // The losses fall at 0, 300, 600, 900 and 1200 ms, the third with a count of 0. It must
    // restart the wait like the others: if it were ignored, the gap from 300 to 900 ms would
    // exceed 500 ms and the dump would be requested at 800 ms.
    lose(i == 2 ? 0 : 900);
    scheduler.advanceBy(150ms);
    fake.deliver(peak);
    scheduler.advanceBy(150ms);
  }
  EXPECT_EQ(fake.sentCount(dumpRequest), 0) << "not while input is still being lost";
  EXPECT_EQ(peaks.values.size(), 5u) << "peak data flows on meanwhile";
  // The last loss was at 1200 ms and the loop ended at 1500 ms, so this reaches 499 ms after it.
  // The last peak came at 1350 ms; peak data does not prolong the wait.
  scheduler.advanceBy(199ms);
  EXPECT_EQ(fake.sentCount(dumpRequest), 0);
  scheduler.advanceBy(1ms);
  settle();
  EXPECT_EQ(fake.sentCount(dumpRequest), 1);
  EXPECT_EQ(level.values.back(), 40);
  EXPECT_THAT(takeLog(), ::testing::Contains(line));
  scheduler.advanceBy(5s);
  EXPECT_EQ(fake.sentCount(dumpRequest), 1) << "once per episode";
}

TEST_F(LostInputTest, ALossBeforeTheLinkIsInitialisedLeavesTheDumpToTheHandshake) {
  fake.unplug();
  // Longer than the 500 ms debounce, so the link is really down before the silent device is
  // plugged in.
  scheduler.advanceBy(600ms);
  fake.device->answersIdentity = false;
  fake.plugIn();
  scheduler.advanceBy(600ms);
  fake.sent.clear();
  lose(5);
  // Twice the quiet time that would trigger a new dump request on an initialised link.
  scheduler.advanceBy(1s);
  EXPECT_EQ(fake.sentCount(dumpRequest), 0);
  EXPECT_THAT(takeLog(), ::testing::Not(::testing::Contains(line)));
}

class KeepAliveTest : public HandshakeTest {
protected:
  void SetUp() override {
    playDevice();
    // Read for its effect: the service has to exist to follow the initialisation and start its
    // tick.
    read(DeviceKeepAliveService::provider);
    settle();
    takeLog();
    fake.sent.clear();
  }
  const std::vector<int> peak = {0xF0, 0x52, 0x00, 0x00, 0x31, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF7};
};

// Two a second for as long as the program runs: a log line each only with
// --verbose.
TEST_F(KeepAliveTest, KeepAliveEvery500msAndNoTimeOutWithoutPeakData) {
  takeLog();
  scheduler.advanceBy(499ms);
  EXPECT_EQ(fake.sentCount(keepAlive), 0);
  scheduler.advanceBy(1ms);
  EXPECT_EQ(fake.sentCount(keepAlive), 1);
  scheduler.advanceBy(4000ms);
  EXPECT_EQ(fake.sentCount(keepAlive), 9);
  EXPECT_THAT(takeLog(), ::testing::IsEmpty());
  VerboseLog verbose;
  scheduler.advanceBy(500ms);
  EXPECT_EQ(fake.sentCount(keepAlive), 10);
  // No peak data has come in at all, and 5 s without it is no time-out: the watch starts with the
  // first peak message.
  EXPECT_EQ(fake.sentCount(identityRequest), 0);
  EXPECT_THAT(takeLog(), ::testing::ElementsAre("Send midi message: [240, 82, 0, 0, 49, 11, 247]"));
}

TEST_F(KeepAliveTest, PeakSilenceForOneSecondReinitialises) {
  for (int i = 0; i < 10; ++i) {
    fake.deliver(peak);
    scheduler.advanceBy(100ms);
  }
  EXPECT_EQ(fake.sentCount(identityRequest), 0);
  takeLog();
  // The last peak came at 900 ms and the loop ended at 1000 ms, so this stops 999 ms after it,
  // just short of the 1 s limit.
  scheduler.advanceBy(899ms);
  EXPECT_EQ(fake.sentCount(identityRequest), 0);
  scheduler.advanceBy(1ms);
  settle();
  EXPECT_THAT(takeLog(), ::testing::Contains("Device keep alive message is timeout. Try to reinitialize."));
  EXPECT_EQ(fake.sentCount(identityRequest), 1);
  EXPECT_EQ(fake.sentCount(dumpRequest), 1);
}

TEST_F(KeepAliveTest, ARepeatedTrueRestartsTheTick) {
  scheduler.advanceBy(300ms);
  // Runs the handshake again on a live link, which publishes true a second time at 300 ms. The
  // next keep-alive is then due at 800 ms; a tick that was not restarted would fire at 500 ms,
  // inside the 499 ms checked below.
  read(DeviceInitializationService::provider).initialize();
  settle();
  fake.sent.clear();
  scheduler.advanceBy(499ms);
  EXPECT_EQ(fake.sentCount(keepAlive), 0);
  scheduler.advanceBy(1ms);
  EXPECT_EQ(fake.sentCount(keepAlive), 1);
}

TEST_F(KeepAliveTest, NoKeepAliveAfterTheLinkGoesDown) {
  fake.unplug();
  // The link counts as up until the debounce has passed, so keep-alives sent in that time are
  // cleared before the count. The 5 s that follow would hold ten ticks.
  scheduler.advanceBy(500ms);
  settle();
  fake.sent.clear();
  scheduler.advanceBy(5s);
  EXPECT_EQ(fake.sentCount(keepAlive), 0);
}

}  // namespace
}  // namespace mix
