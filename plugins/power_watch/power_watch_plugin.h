#pragma once

#include "runtime/channels/plugin_registrar.h"
#include "runtime/scheduling/scheduler.h"

namespace mix {

// The sleep/wake plug-in: reports system sleep and wake on the event channel
// "power_watch/notification_event", and on the method channel
// "power_watch/method" takes "readyForSleep" from the app once it has let go
// of the interface (no arguments; the reply is true when that released the
// sleep lock, false otherwise). Only the registration entry point lives
// here; the channels own the handler that does the work.
class PowerWatchPlugin {
public:
  PowerWatchPlugin() = delete;

  // Called once by the launcher with the registrar it obtained for this
  // plug-in. (`register` itself is a C++ keyword.)
  static void registerWith(PluginRegistrar& registrar);
  // The same with the sleep lock's cap timed on `timers` (tests).
  static void registerWith(PluginRegistrar& registrar, Scheduler& timers);
};

}  // namespace mix
