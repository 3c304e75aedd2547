#include "app_core/providers/device_keep_alive_service.h"

#include <memory>

#include "runtime/debug_log.h"
#include "runtime/reactive/operators/silence_after.h"

namespace mix {

namespace {

// Runs the stream that `factory` makes exactly while the link is
// initialised, a fresh one each time it becomes initialised (also on a
// repeated true), and passes on only its true values.
template <class Factory>
Stream<bool> createIsInitializedSwitchMap(const Stream<bool>& isInitialized, Factory factory) {
  return isInitialized
      .switchMap([factory](const bool& initialized) { return initialized ? factory() : Stream<bool>::value(false); })
      .where([](const bool& v) { return v; });
}

}  // namespace

const Provider<DeviceKeepAliveService> DeviceKeepAliveService::provider{[](Container& c) {
  return std::make_unique<DeviceKeepAliveService>(c.read(DeviceInitializationService::provider),
                                                  c.read(ParameterService::provider));
}};

DeviceKeepAliveService::DeviceKeepAliveService(DeviceInitializationService& initialization,
                                               ParameterService& parameters) {
  auto* params = &parameters;
  auto* init = &initialization;

  keepAlive_ = createIsInitializedSwitchMap(initialization.isInitialized(), [] {
                 return periodic(keepAlivePeriod).map([](const std::int64_t&) { return true; });
               }).listen(lifetime_.guard([params](const bool&) { params->sendCommonCommand(); }));

  deviceTimeout_ = createIsInitializedSwitchMap(initialization.isInitialized(), [params] {
                     return silenceAfter(params->onUpdateWavePeakData(), deviceTimeout);
                   }).listen(lifetime_.guard([init](const bool&) {
    debugLog("Device keep alive message is timeout. Try to reinitialize.");
    init->initialize();
  }));
}

}  // namespace mix
