#include "app_core/providers/device_keep_alive_service.h"

#include <memory>

#include "runtime/debug_log.h"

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

// Yields true once `timeout` has passed since the latest value of `source`
// without another one, and nothing before the first value: what
// source.switchMap(delayed(timeout, true)) yields, with one timer that is
// moved on when it comes due early rather than a new timer for every value
// (the peak data comes hundreds of times a second).
template <class T>
Stream<bool> silenceAfter(Stream<T> source, Duration timeout) {
  return Stream<bool>([source, timeout](Observer<bool> down) {
    struct State {
      Timer timer;
      bool armed = false;
      bool active = true;
      Duration latest{0};
      Subscription upstream;
    };
    auto st = std::make_shared<State>();
    std::weak_ptr<State> w = st;
    auto arm = std::make_shared<std::function<void(Duration)>>();
    *arm = [w, down, timeout, weakArm = std::weak_ptr<std::function<void(Duration)>>(arm)](Duration delay) {
      auto s = w.lock();
      if (!s || !s->active) return;
      s->armed = true;
      s->timer = Timer(delay, [w, down, timeout, weakArm] {
        auto s = w.lock();
        if (!s || !s->active) return;
        s->armed = false;
        const Duration quiet = Scheduler::current().now() - s->latest;
        if (quiet < timeout) {
          if (auto again = weakArm.lock()) (*again)(timeout - quiet);
          return;
        }
        down.data(true);
      });
    };
    st->upstream = source.listen(
        [w, arm, timeout](const T&) {
          auto s = w.lock();
          if (!s || !s->active) return;
          s->latest = Scheduler::current().now();
          if (!s->armed) (*arm)(timeout);
        },
        [down](const Error& e) { down.error(e); });
    return Subscription([st, arm] {
      st->active = false;
      st->timer.cancel();
      st->upstream.cancel();
    });
  });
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
