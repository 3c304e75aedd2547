/*
 * Turns the sleep and wake channels into typed streams and futures for the app, treating
 * unexpected values as harmless defaults instead of errors.
 */
#include "power_watch/method_channel_power_watch.h"

#include "runtime/channels/app_bindings.h"
#include "runtime/channels/event_stream.h"

namespace mix {

PowerWatchPlatform& PowerWatchPlatform::instance() {
  // Built on the first call, with the messenger of that moment; later calls reuse it.
  static MethodChannelPowerWatch watch(AppBindings::messenger());
  return watch;
}

MethodChannelPowerWatch::MethodChannelPowerWatch(BinaryMessenger& messenger)
    : channel_(messenger, "power_watch/notification_event"), methodChannel_(messenger, "power_watch/method") {}

Stream<SleepWakeNotification> MethodChannelPowerWatch::getNotificationEventStream() {
  if (!stream_) {
    stream_ = receiveBroadcastStream(channel_).map([](const Value& v) {
      return v.isInt() ? sleepWakeNotificationFrom(v.asInt()) : SleepWakeNotification::unknown;
    });
  }
  return *stream_;
}

Future<bool> MethodChannelPowerWatch::readyForSleep() {
  // A reply that is not a bool counts as false, while a failed call is not turned into a value
  // here.
  return methodChannel_.invokeMethod("readyForSleep").map([](Value reply) { return reply.isBool() && reply.asBool(); });
}

}  // namespace mix
