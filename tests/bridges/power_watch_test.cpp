/*
 * Checks what the PowerWatch client makes of sleep and wake events and of the reply to
 * readyForSleep, with the fixture's fake power plug-in at the far end. Events and replies are
 * looked at only after settle(). An odd event becomes an unknown notification and an odd reply
 * becomes false, while an error on the channel fails the future.
 */
#include "power_watch/power_watch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/service_graph.h"
#include "support/stream_recorder.h"

namespace mix {
namespace {

using ::testing::ElementsAre;
using test::ServiceGraphTest;

using PowerWatchTest = ServiceGraphTest;

TEST_F(PowerWatchTest, EventsMapByWireValue) {
  PowerWatch watch;
  test::StreamRecorder<SleepWakeNotification> r(watch.getNotificationEventStream());
  settle();
  // Five events go in and five come out: 1 is sleep, 2 is wake, and the rest, with the text "2"
  // among them, are passed on as unknown.
  for (const Value& v : {Value(1), Value(2), Value(0), Value(3), Value("2")}) power.send(v);
  settle();
  EXPECT_THAT(r.values, ElementsAre(SleepWakeNotification::onSleep, SleepWakeNotification::onWake,
                                    SleepWakeNotification::unknown, SleepWakeNotification::unknown,
                                    SleepWakeNotification::unknown));
  EXPECT_EQ(toString(SleepWakeNotification::onSleep), "SleepWakeNotification.onSleep");
}

TEST_F(PowerWatchTest, TwoSubscribersShareOneListen) {
  PowerWatch watch;
  auto a = watch.getNotificationEventStream().listen([](const SleepWakeNotification&) {});
  // This subscription comes from another PowerWatch, a temporary that is gone after this
  // statement. The one listen is therefore shared between objects, and the subscription outlives
  // the object it came from.
  auto b = PowerWatch().getNotificationEventStream().listen([](const SleepWakeNotification&) {});
  settle();
  EXPECT_EQ(power.handler->listens, 1);
  a.cancel();
  b.cancel();
  settle();
  EXPECT_EQ(power.handler->cancels, 1);
}

// One scripted reply and what the client must make of it. `name` becomes part of the test's name,
// so it has to be unique and made of letters and digits.
struct ReadyCase {
  const char* name;
  Value reply;
  bool expected;
};

class ReadyForSleepReply : public PowerWatchTest, public ::testing::WithParamInterface<ReadyCase> {};

TEST_P(ReadyForSleepReply, OnlyATrueBooleanIsTrue) {
  power.readyReply = GetParam().reply;
  // Stays empty if the future never completes, so a missing answer cannot pass for false.
  std::optional<bool> released;
  PowerWatch().readyForSleep().then([&](bool r) { released = r; });
  settle();
  EXPECT_EQ(released, GetParam().expected);
  EXPECT_THAT(power.calls, ElementsAre("readyForSleep"));
}

INSTANTIATE_TEST_SUITE_P(PowerWatch, ReadyForSleepReply,
                         ::testing::Values(ReadyCase{"released", true, true}, ReadyCase{"nothingHeld", false, false},
                                           ReadyCase{"absent", Value(), false}, ReadyCase{"one", 1, false},
                                           ReadyCase{"text", "true", false},
                                           ReadyCase{"list", Value::List{true}, false}),
                         [](const auto& instance) { return std::string(instance.param.name); });

TEST_F(PowerWatchTest, ReadyForSleepFailsWhenTheChannelDoes) {
  MethodChannel method(messenger.plugins(), "power_watch/method");
  method.setMethodCallHandler([](const MethodCall&, MethodResult& result) { result.error("busy", "not now"); });
  Error error;
  bool answered = false;
  PowerWatch().readyForSleep().then([&](bool) { answered = true; }, [&](Error e) { error = e; });
  settle();
  EXPECT_FALSE(answered);
  EXPECT_EQ(error.code, "busy");

  // The same call now finds no handler. The new code overwrites "busy" in `error`, so the last
  // check cannot pass on the earlier failure.
  method.setMethodCallHandler(nullptr);
  PowerWatch().readyForSleep().then([&](bool) { answered = true; }, [&](Error e) { error = e; });
  settle();
  EXPECT_FALSE(answered);
  EXPECT_EQ(error.code, "missing-plugin");
}

}  // namespace
}  // namespace mix
