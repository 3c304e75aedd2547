/*
 * Checks how power events and runtime callbacks become life-cycle states, and when a sleep may be
 * acknowledged to the plug-in. The service from the container is driven by the fake power watch,
 * while one built for iOS is driven by didChangeAppLifecycleState. States and answers arrive
 * asynchronously, so the tests call settle() before they look at them.
 */
#include "app_core/providers/app_life_cycle_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/service_graph.h"
#include "support/stream_recorder.h"

namespace mix {

// Kept out of the unnamed namespace so that the service can name it as a friend. It calls new
// itself because std::make_unique would not share that access.
class AppLifeCycleServiceTestAccess {
public:
  static std::unique_ptr<AppLifeCycleService> make(Platform p) {
    return std::unique_ptr<AppLifeCycleService>(new AppLifeCycleService(p));
  }
};

namespace {

using ::testing::ElementsAre;
using test::ServiceGraphTest;

class LifeCycleTest : public ServiceGraphTest {};

TEST_F(LifeCycleTest, SleepAndWakeBecomePausedAndResumed) {
  auto& service = read(AppLifeCycleService::provider);
  test::StreamRecorder<AppLifecycleState> states(service.appLifecycleState());
  settle();
  power.sleep();
  power.wake();
  // An event with an unknown code is logged but adds no state.
  power.send(3);
  settle();
  EXPECT_THAT(states.values, ElementsAre(AppLifecycleState::paused, AppLifecycleState::resumed));
  EXPECT_THAT(takeLog(), ElementsAre("App in onSleep.", "App in onWake.", "App in unknown."));
}

TEST_F(LifeCycleTest, ALateListenerDoesNotGetEarlierStates) {
  auto& service = read(AppLifeCycleService::provider);
  // Keeps the stream listened to when the wake comes, so the late recorder stays empty because
  // nothing is replayed, not because nobody was listening.
  auto keep = service.appLifecycleState().listen([](const AppLifecycleState&) {});
  settle();
  power.wake();
  settle();
  test::StreamRecorder<AppLifecycleState> late(service.appLifecycleState());
  settle();
  EXPECT_TRUE(late.values.empty());
}

TEST_F(LifeCycleTest, OnMobileTheRuntimeLifecycleIsUsedAndSleepIsNotWatched) {
  auto service = AppLifeCycleServiceTestAccess::make(Platform::iOS);
  test::StreamRecorder<AppLifecycleState> states(service->appLifecycleState());
  settle();
  EXPECT_EQ(power.handler->listens, 0);
  service->didChangeAppLifecycleState(AppLifecycleState::inactive);
  settle();
  EXPECT_THAT(states.values, ElementsAre(AppLifecycleState::inactive));
  EXPECT_THAT(takeLog(), ElementsAre("App in inactive."));
}

class ReadyForSleepTest : public LifeCycleTest {
protected:
  // The answer, or nullopt when the future failed or never completed.
  std::optional<bool> ready(AppLifeCycleService& service) {
    std::optional<bool> answer;
    service.readyForSleep().then([&](bool r) { answer = r; });
    settle();
    return answer;
  }
};

TEST_F(ReadyForSleepTest, OnlyTheFirstCallAfterASleepReachesThePlugIn) {
  auto& service = read(AppLifeCycleService::provider);
  settle();
  EXPECT_EQ(ready(service), false) << "before any sleep";
  EXPECT_EQ(power.readyCalls(), 0);

  power.sleep();
  settle();
  EXPECT_EQ(ready(service), true);
  EXPECT_EQ(ready(service), false) << "a second answer to the same sleep";
  EXPECT_EQ(power.readyCalls(), 1);

  // After the wake the plug-in's lock is the next sleep's.
  power.sleep();
  // The wake withdraws the permission that the unanswered sleep had given, so the next call gets
  // false without reaching the plug-in.
  power.wake();
  settle();
  EXPECT_EQ(ready(service), false);
  EXPECT_EQ(power.readyCalls(), 1);

  power.sleep();
  power.send(3);  // an unknown event changes nothing
  settle();
  // The service's own refusal is false as well. Only the call count, up from 1 to 2, shows that
  // this false came from the plug-in.
  power.readyReply = false;
  EXPECT_EQ(ready(service), false) << "the plug-in's own answer";
  EXPECT_EQ(power.readyCalls(), 2);
}

TEST_F(ReadyForSleepTest, APausedFromTheRuntimeIsNoSleep) {
  auto service = AppLifeCycleServiceTestAccess::make(Platform::iOS);
  service->didChangeAppLifecycleState(AppLifecycleState::paused);
  settle();
  EXPECT_EQ(ready(*service), false);
  EXPECT_TRUE(power.calls.empty());
}

}  // namespace
}  // namespace mix
