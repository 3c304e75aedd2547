#include "plugins/power_watch/power_watch_plugin.h"

#include <memory>

#include "plugins/power_watch/notification_event_stream_handler.h"
#include "runtime/event_channel.h"

namespace mix {

void PowerWatchPlugin::registerWith(PluginRegistrar& registrar) {
  EventChannel channel(registrar.messenger(), "power_watch/notification_event");
  channel.setStreamHandler(std::make_shared<NotificationEventStreamHandler>());
}

}  // namespace mix
