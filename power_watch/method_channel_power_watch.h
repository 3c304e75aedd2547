#pragma once

#include <optional>

#include "power_watch/power_watch_platform.h"
#include "runtime/channels/binary_messenger.h"
#include "runtime/channels/event_channel.h"
#include "runtime/channels/method_channel.h"

namespace mix {

// Sleep and wake over the "power_watch/notification_event" channel, the
// app's answer to a sleep over "power_watch/method".
class MethodChannelPowerWatch : public PowerWatchPlatform {
public:
  explicit MethodChannelPowerWatch(BinaryMessenger& messenger);
  Stream<SleepWakeNotification> getNotificationEventStream() override;
  Future<bool> readyForSleep() override;

private:
  EventChannel channel_;
  MethodChannel methodChannel_;
  std::optional<Stream<SleepWakeNotification>> stream_;
};

}  // namespace mix
