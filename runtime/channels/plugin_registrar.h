#pragma once

#include <string>

#include "runtime/channels/binary_messenger.h"

namespace mix {

// What a native plug-in gets when it registers: the plug-ins' end of the
// message channels.
class PluginRegistrar {
public:
  virtual ~PluginRegistrar() = default;
  virtual BinaryMessenger& messenger() = 0;
};

// Hands out one registrar per plug-in key (the launcher's view plays it).
class PluginRegistry {
public:
  virtual ~PluginRegistry() = default;
  virtual PluginRegistrar& registrarForPlugin(const std::string& key) = 0;
};

}  // namespace mix
