/*
 * Registers one handler behind two channels: listening on the event channel takes the sleep lock,
 * and a call on the method channel releases it. Both must reach the same object, since the lock
 * and the sleep state live in it.
 */
#include "plugins/power_watch/power_watch_plugin.h"

#include <memory>

#include "plugins/power_watch/notification_event_stream_handler.h"
#include "runtime/channels/event_channel.h"
#include "runtime/channels/method_channel.h"

namespace mix {

namespace {

void registerHandler(PluginRegistrar& registrar, std::shared_ptr<NotificationEventStreamHandler> handler) {
  EventChannel events(registrar.messenger(), "power_watch/notification_event");
  events.setStreamHandler(handler);
  MethodChannel methods(registrar.messenger(), "power_watch/method");
  methods.setMethodCallHandler([handler](const MethodCall& call, MethodResult& result) {
    // Arguments are ignored: there is nothing they could change.
    if (call.method == "readyForSleep") {
      // False is a normal reply, for instance when the cap has already released the lock.
      result.success(handler->readyForSleep());
    } else {
      result.notImplemented();
    }
  });
}

}  // namespace

void PowerWatchPlugin::registerWith(PluginRegistrar& registrar) {
  registerHandler(registrar, std::make_shared<NotificationEventStreamHandler>());
}

void PowerWatchPlugin::registerWith(PluginRegistrar& registrar, Scheduler& timers) {
  // The handler keeps only a pointer, so the scheduler must outlive it.
  registerHandler(registrar, std::make_shared<NotificationEventStreamHandler>(&timers));
}

}  // namespace mix
