#include "power_watch/method_channel_power_watch.h"

#include "runtime/app_bindings.h"
#include "runtime/event_stream.h"

namespace mix {

PowerWatchPlatform& PowerWatchPlatform::instance() {
  static MethodChannelPowerWatch watch(AppBindings::messenger());
  return watch;
}

MethodChannelPowerWatch::MethodChannelPowerWatch(BinaryMessenger& messenger)
    : channel_(messenger, "power_watch/notification_event") {}

Stream<SleepWakeNotification> MethodChannelPowerWatch::getNotificationEventStream() {
  if (!stream_) {
    stream_ = receiveBroadcastStream(channel_).map([](const Value& v) {
      return v.isInt() ? sleepWakeNotificationFrom(v.asInt()) : SleepWakeNotification::unknown;
    });
  }
  return *stream_;
}

}  // namespace mix
