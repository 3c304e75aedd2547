#include "power_watch/power_watch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/service_graph.h"
#include "support/stream_recorder.h"

namespace mix {
namespace {

using ::testing::ElementsAre;
using testing::ServiceGraphTest;

using PowerWatchTest = ServiceGraphTest;

TEST_F(PowerWatchTest, EventsMapByWireValue) {
  PowerWatch watch;
  testing::StreamRecorder<SleepWakeNotification> r(watch.getNotificationEventStream());
  settle();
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
  auto b = PowerWatch().getNotificationEventStream().listen([](const SleepWakeNotification&) {});
  settle();
  EXPECT_EQ(power.handler->listens, 1);
  a.cancel();
  b.cancel();
  settle();
  EXPECT_EQ(power.handler->cancels, 1);
}

}  // namespace
}  // namespace mix
