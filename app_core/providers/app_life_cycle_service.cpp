/*
 * Feeds lifecycle states into state_ from the runtime's callback or, on platforms that are not
 * mobile, from sleep and wake notifications. A sleep notification also records that an answer is
 * owed, which readyForSleep uses up.
 */
#include "app_core/providers/app_life_cycle_service.h"

#include <memory>
#include <optional>

#include "runtime/debug_log.h"

namespace mix {

std::string name(AppLifecycleState s) {
  switch (s) {
    case AppLifecycleState::resumed: return "resumed";
    case AppLifecycleState::inactive: return "inactive";
    case AppLifecycleState::hidden: return "hidden";
    case AppLifecycleState::paused: return "paused";
    case AppLifecycleState::detached: return "detached";
  }
  return "unknown";
}

const Provider<AppLifeCycleService> AppLifeCycleService::provider{
    [](Container&) { return std::unique_ptr<AppLifeCycleService>(new AppLifeCycleService(currentPlatform())); }};

AppLifeCycleService::AppLifeCycleService(Platform platform) {
  if (isMobile(platform)) return;  // the runtime calls didChangeAppLifecycleState
  sleepWake_ = powerWatch_.getNotificationEventStream().listen(lifetime_.guard([this](const SleepWakeNotification& n) {
    debugLog("App in " + name(n) + ".");
    // Stays empty for any other notification, which is logged but changes neither the state nor
    // the owed answer.
    std::optional<AppLifecycleState> state;
    if (n == SleepWakeNotification::onSleep) state = AppLifecycleState::paused;
    if (n == SleepWakeNotification::onWake) state = AppLifecycleState::resumed;
    // Set before the state is added, so code reacting to paused already finds the answer owed; a
    // wake withdraws it.
    if (state) sleepAnswerOwed_ = n == SleepWakeNotification::onSleep;
    if (state) state_.add(*state);
  }));
}

void AppLifeCycleService::didChangeAppLifecycleState(AppLifecycleState state) {
  debugLog("App in " + name(state) + ".");
  state_.add(state);
}

Future<bool> AppLifeCycleService::readyForSleep() {
  if (!sleepAnswerOwed_) return Future<bool>::value(false);
  // Cleared before the call, so a repeated request for the same sleep gets false and is not
  // forwarded.
  sleepAnswerOwed_ = false;
  return powerWatch_.readyForSleep();
}

}  // namespace mix
