#pragma once

#include "power_watch/sleep_wake_notification.h"
#include "runtime/reactive/future.h"
#include "runtime/reactive/stream.h"

namespace mix {

// What the app needs to know of system sleep and wake.
class PowerWatchPlatform {
public:
  virtual ~PowerWatchPlatform() = default;
  // Every call returns the same stream.
  virtual Stream<SleepWakeNotification> getNotificationEventStream() = 0;
  // The app has let go of what it must before the sleep that was reported:
  // the system need not wait for it any longer. True when that released the
  // plug-in's sleep lock. Fails only when the channel itself fails.
  virtual Future<bool> readyForSleep() = 0;

  // The process-wide instance, made on first use: always the channel client.
  static PowerWatchPlatform& instance();
};

}  // namespace mix
