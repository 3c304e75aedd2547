#pragma once

#include "runtime/channels/plugin_registrar.h"

namespace mix {

// Serves "package_info": "getAll" answers the program's name, version and
// build number as the build recorded them.
class PackageInfoPlugin {
public:
  PackageInfoPlugin() = delete;
  static void registerWith(PluginRegistrar& registrar);
};

}  // namespace mix
