#pragma once

#include <functional>
#include <memory>

#include "runtime/reactive/stream.h"

namespace mix {

// Yields true once `timeout` has passed since the latest value of `source`
// without another one, and nothing before the first value: what
// source.switchMap(delayed(timeout, true)) yields, with one timer that is
// moved on when it comes due early rather than a new timer for every value
// (a source that yields hundreds of times a second would otherwise start
// and cancel as many timers). Passes on the source's errors; its end ends
// nothing.
template <class T>
Stream<bool> silenceAfter(Stream<T> source, Duration timeout) {
  return Stream<bool>([source, timeout](Observer<bool> down) {
    auto sink = detail::share(std::move(down));
    struct State : detail::OperatorState<State> {
      Timer timer;
      bool armed = false;
      Duration latest{0};
      Subscription upstream;
      std::function<void(Duration)> arm;
    };
    auto st = std::make_shared<State>();
    st->arm = st->guard([sink, timeout](State& s, Duration delay) {
      s.armed = true;
      s.timer = Timer(delay, s.guard([sink, timeout](State& due) {
        due.armed = false;
        const Duration quiet = Scheduler::current().now() - due.latest;
        if (quiet < timeout) {
          due.arm(timeout - quiet);
          return;
        }
        sink->data(true);
      }));
    });
    st->upstream = source.listen(st->guard([timeout](State& s, const T&) {
                                   s.latest = Scheduler::current().now();
                                   if (!s.armed) s.arm(timeout);
                                 }),
                                 [sink](const Error& e) { sink->error(e); });
    return st->subscription([](State& s) {
      s.timer.cancel();
      s.upstream.cancel();
    });
  });
}

}  // namespace mix
