#pragma once

#include "power_watch/sleep_wake_notification.h"
#include "runtime/stream.h"

namespace mix {

// What the app needs to know of system sleep and wake.
class PowerWatchPlatform {
public:
  virtual ~PowerWatchPlatform() = default;
  // Every call returns the same stream.
  virtual Stream<SleepWakeNotification> getNotificationEventStream() = 0;

  // The process-wide instance, made on first use: always the channel client.
  static PowerWatchPlatform& instance();
};

}  // namespace mix
