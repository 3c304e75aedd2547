#pragma once

#include "runtime/plugin_registrar.h"

namespace mix {

// The sleep/wake plug-in: reports system sleep and wake on the event channel
// "power_watch/notification_event". Only the registration entry point lives
// here; the channel owns the stream handler that does the work.
class PowerWatchPlugin {
public:
  PowerWatchPlugin() = delete;

  // Called once by the launcher with the registrar it obtained for this
  // plug-in. (`register` itself is a C++ keyword.)
  static void registerWith(PluginRegistrar& registrar);
};

}  // namespace mix
