#pragma once

#include <chrono>

#include "app_core/providers/device_initialization_service.h"
#include "app_core/providers/parameter/parameter_service.h"

namespace mix {

// While the link is initialised: a keep-alive every 500 ms, and a new
// handshake when the peak data has been silent for a second.
class DeviceKeepAliveService {
public:
  static const Provider<DeviceKeepAliveService> provider;

  static constexpr Duration keepAlivePeriod = std::chrono::milliseconds(500);
  static constexpr Duration deviceTimeout = std::chrono::seconds(1);

  DeviceKeepAliveService(DeviceInitializationService& initialization, ParameterService& parameters);

private:
  Subscription keepAlive_, deviceTimeout_;
  Lifetime lifetime_;
};

}  // namespace mix
