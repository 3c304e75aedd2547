/*
 * Gives each plug-in a registrar of its own, asked of the view's registry under the plug-in's
 * name. The calls run from top to bottom, so a new plug-in belongs below the first one.
 */
#include "launcher/generated_plugin_registrant.h"

#include "launcher/package_info_plugin.h"
#include "launcher/view_controller.h"
#include "launcher/window_size_plugin.h"
#include "plugins/device_link/device_link_plugin.h"
#include "plugins/power_watch/power_watch_plugin.h"

namespace mix {

void RegisterGeneratedPlugins(ViewController& registry) {
  device_link::DeviceLinkPlugin::registerWith(registry.registrarForPlugin("DeviceLinkPlugin"));
  PackageInfoPlugin::registerWith(registry.registrarForPlugin("PackageInfoPlugin"));
  PowerWatchPlugin::registerWith(registry.registrarForPlugin("PowerWatchPlugin"));
  WindowSizePlugin::registerWith(registry.registrarForPlugin("WindowSizePlugin"));
}

}  // namespace mix
