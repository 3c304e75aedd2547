/*
 * Drives the MIDI device service against a fake plug-in interface, with a clock that moves only
 * when told to, and checks pair selection, connection state, sending and receiving. A test usually
 * shapes the fake's endpoint lists or refusals, reads the service so that its search starts, and
 * calls settle() to let the pending work finish. Results are then read from three places:
 * recorders on the service's streams, the log, and the calls the fake noted down. takeLog() also
 * empties the log, so a call whose result is ignored discards the start-up lines before an exact
 * comparison.
 */
#include "app_core/providers/midi/midi_device_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/service_graph.h"
#include "support/stream_recorder.h"

namespace mix {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsSupersetOf;
using test::FakeInterface;
using test::ServiceGraphTest;

class MidiDeviceServiceTest : public ServiceGraphTest {
protected:
  // Reading the provider is enough to start the search and connect, with no stream listened to.
  // Some tests call this for that effect alone, so the endpoints they need are set up beforehand.
  MidiDeviceService& service() { return read(MidiDeviceService::provider); }
};

struct SearchCase {
  // Becomes the suffix of the test's name, so it must be unique within the suite and hold only
  // letters, digits and underscores.
  const char* name;
  std::vector<FakeInterface::Endpoint> inputs, outputs;
  // Input handle first, then output handle; nullopt when either direction has no match.
  std::optional<MidiDeviceInfo> expected;
};

class Search : public MidiDeviceServiceTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(Search, FindsTheFirstEndpointWithModelNameAndKeyword) {
  // Both lists must be in place before service() is first read below, since that read starts the
  // search.
  fake.inputs = GetParam().inputs;
  fake.outputs = GetParam().outputs;
  test::StreamRecorder<std::optional<MidiDeviceInfo>> pairs(service().connectedDevice());
  settle();
  // A new listener first gets the current value, which is nullopt before a pair is found, so only
  // the last value tells the outcome of the search.
  EXPECT_EQ(pairs.values.back(), GetParam().expected);
  // An empty result would look the same if no search had run at all; the log line proves that one
  // ran and found nothing.
  if (!GetParam().expected) {
    EXPECT_THAT(takeLog(), ::testing::Contains("Target device not found."));
  }
}

// A name needs both the model and a keyword, and both directions must match. In linuxSkipsPortOne
// the "MIDI 1" ports carry the model but no keyword, so handles 1 and 2 are passed over and the
// pair is 3 and 4. In caseSensitive the output matches but the lower-case input does not, and half
// a pair counts as none. The Windows keywords differ by direction: MIDIIN2 on an output does not
// match.
INSTANTIATE_TEST_SUITE_P(
    Names, Search,
    ::testing::Values(
        SearchCase{"macOS", {{"KR-7 Mix Control", "1"}}, {{"KR-7 Mix Control", "2"}}, MidiDeviceInfo{"1", "2"}},
        SearchCase{"reservedPort", {{"KR-7 Reserved Port", "1"}}, {{"KR-7 Reserved Port", "2"}}, MidiDeviceInfo{"1", "2"}},
        SearchCase{"windows", {{"KR-7 MIDIIN2 (KR-7)", "1"}}, {{"KR-7 MIDIOUT2 (KR-7)", "2"}}, MidiDeviceInfo{"1", "2"}},
        SearchCase{"linuxSkipsPortOne",
                   {{"KR-7 KR-7 MIDI 1", "1"}, {"KR-7 KR-7 MIDI 2", "3"}},
                   {{"KR-7 KR-7 MIDI 1", "2"}, {"KR-7 KR-7 MIDI 2", "4"}},
                   MidiDeviceInfo{"3", "4"}},
        SearchCase{"keywordWithoutModelIsSkipped", {{"Other Mix Control", "1"}}, {{"KR-7 Mix Control", "2"}}, std::nullopt},
        SearchCase{"modelWithoutKeywordIsSkippedEvenFirst",
                   {{"KR-7 Synth", "1"}, {"KR-7 Mix Control", "5"}},
                   {{"KR-7 Mix Control", "2"}},
                   MidiDeviceInfo{"5", "2"}},
        SearchCase{"twoMatchesTakeTheFirst",
                   {{"KR-7 Mix Control", "1"}, {"KR-7 Mix Control", "9"}},
                   {{"KR-7 Mix Control", "2"}},
                   MidiDeviceInfo{"1", "2"}},
        SearchCase{"caseSensitive", {{"kr-7 mix control", "1"}}, {{"KR-7 Mix Control", "2"}}, std::nullopt},
        SearchCase{"inputKeywordOnOutputIsNotEnough", {{"KR-7 MIDIIN2", "1"}}, {{"KR-7 MIDIIN2", "2"}}, std::nullopt},
        SearchCase{"noEndpoints", {}, {}, std::nullopt}),
    [](const auto& instance) { return std::string(instance.param.name); });

TEST_F(MidiDeviceServiceTest, ListsEveryEndpointThenConnectsBothPorts) {
  // The matching output is second in its list on purpose: the log must number it OUT[1], which
  // shows that the index counts all endpoints of a direction, not just the matching ones.
  fake.inputs = {{"KR-7 Mix Control", "101"}};
  fake.outputs = {{"Other Synth", "7"}, {"KR-7 Mix Control", "201"}};
  test::StreamRecorder<ConnectionStatus> status(service().status());
  settle();
  // The order is fixed: inputs, outputs, then the connection. Name and handle are separated by
  // U+3000, the ideographic space, so an ordinary space here would fail the comparison.
  EXPECT_THAT(takeLog(), ElementsAre("IN [0] KR-7 Mix Control\u3000(handle: 101)", "OUT[0] Other Synth\u3000(handle: 7)",
                                     "OUT[1] KR-7 Mix Control\u3000(handle: 201)",
                                     "Connect target device(input: 101, output: 201)."));
  EXPECT_THAT(status.values, ElementsAre(ConnectionStatus::disconnected, ConnectionStatus::connected));
  // The last figure of a connect call is the direction: 0 for the input, 1 for the output. Other
  // calls, such as fetching the device list, are also recorded, hence a superset and not an exact
  // match.
  EXPECT_THAT(fake.calls, IsSupersetOf({"connect 101 0", "connect 201 1"}));
}

TEST_F(MidiDeviceServiceTest, ANewListenerGetsTheCurrentStatusAtOnce) {
  test::StreamRecorder<ConnectionStatus> status(service().status());
  settle();
  EXPECT_THAT(status.values, ElementsAre(ConnectionStatus::disconnected));
}

TEST_F(MidiDeviceServiceTest, AConnectThatFailsOnOnePortGivesConnectionFailed) {
  fake.plugIn();
  // Only the output is refused; one refused port is enough to fail the whole pair.
  fake.refuseConnect = {"201"};
  test::StreamRecorder<ConnectionStatus> status(service().status());
  test::StreamRecorder<std::optional<MidiDeviceInfo>> pairs(service().connectedDevice());
  settle();
  EXPECT_THAT(status.values, ElementsAre(ConnectionStatus::disconnected, ConnectionStatus::connectionFailed));
  // The single nullopt is the value given on listening: a failed connection neither publishes a
  // pair nor repeats the empty value.
  EXPECT_THAT(pairs.values, ElementsAre(std::nullopt));
  EXPECT_THAT(takeLog(), ::testing::Contains("Failed to connect target device(input: 101, output: 201)."));
  // A failed connection sends no disconnect for the input port, which was not the one refused.
  EXPECT_THAT(fake.calls, ::testing::Not(::testing::Contains("disconnect 101 0")));
}

TEST_F(MidiDeviceServiceTest, UnplugWithdrawsThePairAfterTheDebouncedNotification) {
  fake.plugIn();
  test::StreamRecorder<ConnectionStatus> status(service().status());
  test::StreamRecorder<std::optional<MidiDeviceInfo>> pairs(service().connectedDevice());
  settle();
  takeLog();
  fake.unplug();
  // The notification is acted on 500 ms after it arrives. At 499 ms not even its own log line may
  // exist; the next millisecond brings the notification, the loss and the failed search together.
  scheduler.advanceBy(499ms);
  EXPECT_TRUE(takeLog().empty());
  scheduler.advanceBy(1ms);
  EXPECT_THAT(takeLog(), ElementsAre("msgObjectRemoved", "Lost connection with connected device.", "Target device not found."));
  EXPECT_EQ(pairs.values.back(), std::nullopt);
  // A loss withdraws the pair but leaves the status at its last value, so after an unplug the two
  // streams differ. Sleep, in contrast, does set the status to disconnected.
  EXPECT_EQ(status.values.back(), ConnectionStatus::connected);
}

TEST_F(MidiDeviceServiceTest, ABurstOfNotificationsGivesOneSearch) {
  service();
  settle();
  // The search at start-up has already fetched the list, so the test counts from here instead of
  // from zero.
  const auto before = std::count(fake.calls.begin(), fake.calls.end(), "getMidiDevices - 0");
  // Notifications arrive at 0, 100, 200, 300 and 400 ms. The last one's wait ends at 900 ms; the
  // loop leaves the clock at 500, and the further 500 ms below carry it past that point.
  for (int i = 0; i < 5; ++i) {
    fake.notify(1);
    scheduler.advanceBy(100ms);
  }
  scheduler.advanceBy(500ms);
  EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "getMidiDevices - 0"), before + 1);
}

TEST_F(MidiDeviceServiceTest, AnIntactLinkIsLeftAlone) {
  fake.plugIn();
  service();
  settle();
  takeLog();
  fake.notify(1);
  scheduler.advanceBy(500ms);
  auto lines = takeLog();
  // The notification is still logged and handled; what must not follow is a second connection of a
  // pair that is already in place.
  EXPECT_EQ(lines.front(), "msgObjectAdded");
  EXPECT_THAT(lines, ::testing::Not(::testing::Contains(::testing::HasSubstr("Connect target"))));
}

TEST_F(MidiDeviceServiceTest, PauseDisconnectsAndResumeSearchesAgain) {
  fake.plugIn();
  test::StreamRecorder<ConnectionStatus> status(service().status());
  test::StreamRecorder<std::optional<MidiDeviceInfo>> pairs(service().connectedDevice());
  settle();
  takeLog();
  power.sleep();
  settle();
  // The exact match also rules out a "Lost connection" line: sleeping is a deliberate
  // disconnection and is logged as one.
  EXPECT_THAT(takeLog(), ElementsAre("App in onSleep.", "Disconnect target device(input: 101, output: 201)."));
  EXPECT_EQ(status.values.back(), ConnectionStatus::disconnected);
  EXPECT_EQ(pairs.values.back(), std::nullopt);
  power.wake();
  settle();
  // Only the first two lines and the last are checked, because the new search logs its endpoint
  // listing between them.
  auto lines = takeLog();
  EXPECT_EQ(lines[0], "App in onWake.");
  EXPECT_EQ(lines[1], "Receive AppLifecycleState.resumed notification. Try to reconnect midi device.");
  EXPECT_EQ(lines.back(), "Connect target device(input: 101, output: 201).");
}

TEST_F(MidiDeviceServiceTest, PauseWithNothingConnectedIsSilent) {
  test::StreamRecorder<ConnectionStatus> status(service().status());
  settle();
  takeLog();
  power.sleep();
  settle();
  EXPECT_THAT(takeLog(), ElementsAre("App in onSleep."));
  // With no pair to let go, sleeping does not publish a second disconnected.
  EXPECT_THAT(status.values, ElementsAre(ConnectionStatus::disconnected));
}

// A line per message only when asked for (--verbose); a failure always.
TEST_F(MidiDeviceServiceTest, SendGoesToTheOutputAndIsLoggedWhenVerboseAndAFailureAlways) {
  fake.plugIn();
  service();
  settle();
  for (const bool verbose : {false, true}) {
    VerboseLog lines(verbose);
    takeLog();
    // The same service and fake serve both rounds, and the first round leaves output 201 refused.
    // Without this reset the good message of the verbose round would fail.
    fake.refuseSend.clear();
    service().sendMessage({240, 82, 0, 0, 49, 11, 247});
    settle();
    fake.refuseSend = {"201"};
    service().sendMessage({1});
    settle();
    if (verbose) {
      EXPECT_THAT(takeLog(), ElementsAre("Send midi message: [240, 82, 0, 0, 49, 11, 247]", "Failed to send midi message."));
    } else {
      EXPECT_THAT(takeLog(), ElementsAre("Failed to send midi message."));
    }
  }
  EXPECT_THAT(fake.calls, ::testing::Contains("sendMessage 201 -"));
}

// The caller learns whether the interface got the message: what the
// plug-in refused, or what had no pair to go to, fails the send.
struct SendCase {
  const char* name;
  bool paired;
  bool refused;
  // Decides both callbacks: when true only the success one runs, when false only the error one.
  bool taken;
  const char* logged;
};

class SendOutcome : public MidiDeviceServiceTest, public ::testing::WithParamInterface<SendCase> {};

TEST_P(SendOutcome, FailsTheSendUnlessThePlugInTookIt) {
  // A successful send is logged only in verbose mode, and the "taken" case expects that line.
  const VerboseLog verbose;
  if (GetParam().paired) fake.plugIn();
  if (GetParam().refused) fake.refuseSend = {fake.deviceOutput};
  service();
  settle();
  takeLog();
  std::optional<Error> error;
  bool done = false;
  service().sendMessage({240, 82, 0, 0, 49, 11, 247}).then([&](Unit) { done = true; }, [&](Error e) { error = e; });
  settle();
  EXPECT_EQ(done, GetParam().taken);
  EXPECT_EQ(error.has_value(), !GetParam().taken);
  if (error) {
    EXPECT_EQ(error->code, "send-failed");
  }
  EXPECT_THAT(takeLog(), ElementsAre(GetParam().logged));
}

// A refusal and a missing pair reach the caller as the same "send-failed" code; only the log line
// tells them apart.
INSTANTIATE_TEST_SUITE_P(
    Cases, SendOutcome,
    ::testing::Values(SendCase{"taken", true, false, true, "Send midi message: [240, 82, 0, 0, 49, 11, 247]"},
                      SendCase{"refused", true, true, false, "Failed to send midi message."},
                      SendCase{"noPair", false, false, false, "Failed to send midi message(device not connected)."}),
    [](const auto& instance) { return std::string(instance.param.name); });

TEST_F(MidiDeviceServiceTest, ABridgeFailureEndsTheRunQuietly) {
  // Removing the handler leaves nobody to answer the plug-in channel, so the service's calls on it
  // fail. This has to happen before the service is first read.
  MethodChannel(messenger.plugins(), "device_link/device_method").setMethodCallHandler(nullptr);
  test::StreamRecorder<ConnectionStatus> status(service().status());
  settle();
  EXPECT_TRUE(takeLog().empty());
  // A bridge that cannot be reached is not reported as connectionFailed; the status simply stays
  // where it began.
  EXPECT_THAT(status.values, ElementsAre(ConnectionStatus::disconnected));
  Error error;
  service().sendMessage({1}).then([](Unit) {}, [&](Error e) { error = e; });
  settle();
  EXPECT_EQ(error.code, "send-failed");  // no pair: nothing reached the bridge
}

// The first packet has a start byte and no end, yet it passes as it is: joining packets is not
// done at this level. No pair is connected here either, so forwarding does not depend on one.
TEST_F(MidiDeviceServiceTest, ReceivedPacketsAreForwardedUnchanged) {
  test::StreamRecorder<MidiMessage> received(service().receivedMessages());
  settle();
  fake.deliver({0xF0, 0x52});
  fake.deliver({0x90, 0x40, 0x7F});
  settle();
  EXPECT_THAT(received.values, ElementsAre(MidiMessage{{0xF0, 0x52}}, MidiMessage{{0x90, 0x40, 0x7F}}));
}

}  // namespace
}  // namespace mix

namespace mix {
namespace {

// The output of the connected pair goes while its input stays listed, and
// another pair of the model is there: the stale input must be let go before
// the new pair is connected, with the log and status of a plain loss.
TEST_F(MidiDeviceServiceTest, ALostPairIsLetGoBeforeTheNextOneIsConnected) {
  fake.inputs = {{"KR-7 Mix Control", "101"}};
  fake.outputs = {{"KR-7 Mix Control", "201"}};
  test::StreamRecorder<ConnectionStatus> status(service().status());
  settle();
  takeLog();
  // Forgets the first connection's calls, so the searches below find only what the change of pair
  // caused.
  fake.calls.clear();
  // The new input is listed ahead of the old one, so a search that takes the first match picks 102
  // although 101 is still there.
  fake.inputs = {{"KR-7 Mix Control", "102"}, {"KR-7 Mix Control", "101"}};
  fake.outputs = {{"KR-7 Mix Control", "202"}};
  fake.notify(2);
  scheduler.advanceBy(500ms);

  // Gives the position of the first such call, or end(). The assertions come before the order
  // checks because a missing connect would give end(), and any disconnect would then pass as
  // earlier.
  auto at = [&](const std::string& call) { return std::find(fake.calls.begin(), fake.calls.end(), call); };
  ASSERT_NE(at("disconnect 101 0"), fake.calls.end());
  ASSERT_NE(at("disconnect 201 1"), fake.calls.end());
  ASSERT_NE(at("connect 102 0"), fake.calls.end());
  EXPECT_LT(at("disconnect 101 0"), at("connect 102 0"));
  EXPECT_LT(at("disconnect 201 1"), at("connect 102 0"));
  const auto lines = takeLog();
  // Only the last two lines are compared, since the notification and the endpoint listing come
  // before them.
  EXPECT_THAT(std::vector<std::string>(lines.end() - 2, lines.end()),
              ElementsAre("Lost connection with connected device.", "Connect target device(input: 102, output: 202)."));
  // No disconnected appears between the two connected values: the loss leaves the status alone,
  // and the new connection publishes connected again though the value is the same.
  EXPECT_THAT(status.values, ElementsAre(ConnectionStatus::disconnected, ConnectionStatus::connected,
                                         ConnectionStatus::connected));
}

}  // namespace
}  // namespace mix
