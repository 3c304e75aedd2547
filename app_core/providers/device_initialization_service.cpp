#include "app_core/providers/device_initialization_service.h"

#include <memory>

#include "runtime/debug_log.h"

namespace mix {

const Provider<DeviceInitializationService> DeviceInitializationService::provider{[](Container& c) {
  return std::make_unique<DeviceInitializationService>(c.read(MidiDeviceService::provider),
                                                       c.read(IdentityRequestService::provider),
                                                       c.read(GlobalSettingDumpService::provider));
}};

DeviceInitializationService::DeviceInitializationService(MidiDeviceService& device, IdentityRequestService& identity,
                                                         GlobalSettingDumpService& dump)
    : identity_(identity), dump_(dump) {
  auto alive = lifetime_.watch();
  // The same pair published again must not restart a running handshake.
  pairs_ = device.connectedDevice().distinct().listen([this, alive](const std::optional<MidiDeviceInfo>& pair) {
    if (alive.expired()) return;
    if (pair) initialize();
    else cancel();
  });
}

void DeviceInitializationService::initialize() {
  cancel();
  auto alive = lifetime_.watch();
  auto* dump = &dump_;
  handshake_ = identity_.send()
                   .switchMap([dump](const IdentityReply&) { return dump->sendRequest(); })
                   .listen(
                       [this, alive](const GlobalSettingDump&) {
                         if (!alive.expired()) isInitialized_.add(true);
                       },
                       [](const Error& e) { debugLog("MidiMessageService initialize error: " + e.text()); }, {},
                       /*cancelOnError=*/true);
}

void DeviceInitializationService::cancel() {
  handshake_.cancel();
  isInitialized_.add(false);
}

}  // namespace mix
