#pragma once

#include "power_watch/power_watch_platform.h"

namespace mix {

// The facade the lifecycle service holds: stateless, forwards to the
// process-wide platform instance.
class PowerWatch {
public:
  Stream<SleepWakeNotification> getNotificationEventStream() const {
    return PowerWatchPlatform::instance().getNotificationEventStream();
  }
  Future<bool> readyForSleep() const { return PowerWatchPlatform::instance().readyForSleep(); }
};

}  // namespace mix
