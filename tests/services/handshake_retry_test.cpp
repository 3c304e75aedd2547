// A handshake that fails while the interface stays plugged in is tried
// again after a back-off, and the diagnostics line says so while it waits.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "app_core/providers/device_initialization_service.h"
#include "app_core/providers/device_keep_alive_service.h"
#include "app_core/providers/link_diagnostics_service.h"
#include "support/service_graph.h"
#include "support/stream_recorder.h"

namespace mix {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using test::FakeInterface;
using test::ServiceGraphTest;

const std::vector<int> identityRequest = {0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7};
const std::vector<int> peak = {0xF0, 0x52, 0x00, 0x00, 0x31, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF7};
const FakeInterface::Device silent{.answersIdentity = false, .answersDump = false};

class HandshakeRetryTest : public ServiceGraphTest {
protected:
  // What the root screen reads, and the line over the dimmed mixer.
  void buildLikeTheScreen(Target target = Target::p614) {
    start(target);
    read(DeviceKeepAliveService::provider);
    read(DeviceInitializationService::provider);
    read(MidiDeviceService::provider);
    read(LinkDiagnosticsService::provider);
  }
  void answer(bool yes) {
    fake.device->answersIdentity = yes;
    fake.device->answersDump = yes;
  }
  std::vector<std::string> retryLines() {
    std::vector<std::string> out;
    for (const auto& l : takeLog()) {
      if (l.rfind("Retry the handshake", 0) == 0) out.push_back(l);
    }
    return out;
  }
  int connects() const { return static_cast<int>(std::count(fake.calls.begin(), fake.calls.end(), "connect 101 0")); }
};

TEST_F(HandshakeRetryTest, ADeviceSilentForSevenSecondsIsInitialisedWithoutAReplug) {
  fake.device = silent;
  fake.plugIn();
  buildLikeTheScreen();
  test::StreamRecorder<bool> initialized(read(DeviceInitializationService::provider).isInitialized());
  test::StreamRecorder<ConnectionStatus> status(read(MidiDeviceService::provider).status());
  scheduler.advanceBy(7s);
  EXPECT_EQ(fake.sentCount(identityRequest), 6);
  EXPECT_THAT(retryLines(), ElementsAre("Retry the handshake in 2 s."));
  answer(true);
  scheduler.advanceBy(999ms);
  EXPECT_EQ(initialized.values.back(), false) << "tried again before the wait was over";
  scheduler.advanceBy(1ms);
  settle();
  EXPECT_EQ(initialized.values.back(), true);
  EXPECT_EQ(fake.sentCount(identityRequest), 7);
  EXPECT_EQ(connects(), 1);
  // The error box is for a failed connect, not for a silent device.
  EXPECT_THAT(status.values, ::testing::Each(::testing::Ne(ConnectionStatus::connectionFailed)));
}

TEST_F(HandshakeRetryTest, ADeviceBusyAfterAPeakGapRecoversWhenItAnswersAgain) {
  fake.device = FakeInterface::Device{};
  fake.plugIn();
  buildLikeTheScreen();
  test::StreamRecorder<bool> initialized(read(DeviceInitializationService::provider).isInitialized());
  settle();
  ASSERT_EQ(initialized.values.back(), true);
  fake.deliver(peak);
  settle();
  answer(false);
  // 1 s of silence, then the re-initialisation's six attempts.
  scheduler.advanceBy(7500ms);
  EXPECT_THAT(retryLines(), ElementsAre("Retry the handshake in 2 s."));
  scheduler.advanceBy(8s);  // the retry fails too; the wait doubles
  EXPECT_THAT(retryLines(), ElementsAre("Retry the handshake in 4 s."));
  EXPECT_EQ(initialized.values.back(), false);
  answer(true);
  scheduler.advanceBy(4s);
  settle();
  EXPECT_EQ(initialized.values.back(), true);
  EXPECT_EQ(connects(), 1);
  // A success starts the back-off over: the next failure waits 2 s again.
  fake.deliver(peak);
  settle();
  answer(false);
  scheduler.advanceBy(7500ms);
  EXPECT_THAT(retryLines(), ElementsAre("Retry the handshake in 2 s."));
}

TEST_F(HandshakeRetryTest, TheWaitGrowsToTenSecondsAndStaysThere) {
  fake.device = silent;
  fake.plugIn();
  buildLikeTheScreen();
  scheduler.advanceBy(71s);  // failures at 6, 14, 24, 38, 54 and 70 s
  EXPECT_THAT(retryLines(), ElementsAre("Retry the handshake in 2 s.", "Retry the handshake in 4 s.",
                                        "Retry the handshake in 8 s.", "Retry the handshake in 10 s.",
                                        "Retry the handshake in 10 s.", "Retry the handshake in 10 s."));
  EXPECT_EQ(DeviceInitializationService::retryDelaySeconds(0), 2);
  EXPECT_EQ(DeviceInitializationService::retryDelaySeconds(100), 10);
}

struct LineCase {
  const char* name;
  Target target;
  std::string model;
};

class TheLineWhileItWaits : public HandshakeRetryTest, public ::testing::WithParamInterface<LineCase> {};

// The line counts the wait down each second and goes while the handshake
// is tried again.
TEST_P(TheLineWhileItWaits, NamesTheModelAndCountsDown) {
  fake.device = silent;
  fake.inputs = {{GetParam().model + " Mix Control", fake.deviceInput}};
  fake.outputs = {{GetParam().model + " Mix Control", fake.deviceOutput}};
  buildLikeTheScreen(GetParam().target);
  test::StreamRecorder<std::string> line(read(LinkDiagnosticsService::provider).line());
  scheduler.advanceBy(15s);  // the first wait (2 s) and the start of the second (4 s)
  const std::string says = "The " + GetParam().model + " does not answer. Trying again in ";
  EXPECT_THAT(line.values, ElementsAre("", says + "2 s.", says + "1 s.", "", says + "4 s.", says + "3 s."));
}

INSTANTIATE_TEST_SUITE_P(HandshakeRetry, TheLineWhileItWaits,
                         ::testing::Values(LineCase{"kr7", Target::p614, "KR-7"}, LineCase{"kr9", Target::p615, "KR-9"}),
                         [](const auto& instance) { return std::string(instance.param.name); });

// A new pair, a lost pair or a sleep ends the wait: nothing is tried
// again on the old pair, and the line goes at once.
class ThePairOrTheSleepEndsTheWait;

struct CancelCase {
  const char* name;
  void (*event)(ThePairOrTheSleepEndsTheWait&);
  // The new pair starts its own handshake at once, with a fresh back-off.
  bool newHandshake;
};

class ThePairOrTheSleepEndsTheWait : public HandshakeRetryTest, public ::testing::WithParamInterface<CancelCase> {
public:
  FakeInterface& plugins() { return fake; }
  test::FakePowerWatch& powerWatch() { return power; }
  void advance(Duration d) { scheduler.advanceBy(d); }
};

TEST_P(ThePairOrTheSleepEndsTheWait, AndTheLineGoes) {
  fake.device = silent;
  fake.plugIn();
  buildLikeTheScreen();
  test::StreamRecorder<std::string> line(read(LinkDiagnosticsService::provider).line());
  scheduler.advanceBy(14500ms);  // in the second wait
  ASSERT_EQ(line.values.back(), "The KR-7 does not answer. Trying again in 4 s.");
  takeLog();
  fake.sent.clear();

  GetParam().event(*this);
  settle();
  EXPECT_EQ(line.values.back(), "");
  scheduler.advanceBy(30s);
  const auto retries = retryLines();
  if (GetParam().newHandshake) {
    EXPECT_EQ(fake.sent.front(), identityRequest);
    ASSERT_FALSE(retries.empty());
    EXPECT_EQ(retries.front(), "Retry the handshake in 2 s.");
  } else {
    EXPECT_TRUE(fake.sent.empty());
    EXPECT_TRUE(retries.empty());
    EXPECT_EQ(line.values.back(), "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    HandshakeRetry, ThePairOrTheSleepEndsTheWait,
    ::testing::Values(CancelCase{"pairLost", [](ThePairOrTheSleepEndsTheWait& test) {
                                   test.plugins().unplug();
                                   test.advance(500ms);
                                 },
                                 false},
                      CancelCase{"anotherPair",
                                 [](ThePairOrTheSleepEndsTheWait& test) {
                                   test.plugins().inputs = {{"KR-7 Mix Control", "102"}};
                                   test.plugins().outputs = {{"KR-7 Mix Control", "202"}};
                                   test.plugins().notify(2);
                                   test.advance(500ms);
                                 },
                                 true},
                      CancelCase{"sleep", [](ThePairOrTheSleepEndsTheWait& test) { test.powerWatch().sleep(); },
                                 false}),
    [](const auto& instance) { return std::string(instance.param.name); });

}  // namespace
}  // namespace mix
