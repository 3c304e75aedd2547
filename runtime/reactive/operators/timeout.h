#pragma once

#include <functional>
#include <memory>
#include <string>

#include "runtime/reactive/stream.h"

namespace mix {

inline std::string timeoutMessage(Duration d) {
  return "TimeoutException after " + std::to_string(d.count()) + " ms: No stream event";
}

// Adds a time-out error whenever `d` passes without an event since the
// listen or the last event; the watch then starts again. Stops watching
// when the source ends.
template <class T>
Stream<T> Stream<T>::timeout(Duration d) const {
  auto up = *this;
  return Stream([up, d](Observer<T> down) {
    struct State : detail::OperatorState<State> {
      Subscription sub;
      Timer timer;
      std::function<void()> arm;
    };
    auto st = std::make_shared<State>();
    st->arm = st->guard([down, d](State& s) {
      s.timer = Timer(d, s.guard([down, d](State& due) {
        due.arm();
        down.error(Error("timeout", timeoutMessage(d)));
      }));
    });
    st->arm();
    st->sub = up.subscribe({st->guard([down](State& s, const T& v) {
                              s.arm();
                              down.data(v);
                            }),
                            st->guard([down](State& s, const Error& e) {
                              s.arm();
                              down.error(e);
                            }),
                            st->guard([down](State& s) {
                              s.active = false;
                              s.timer.cancel();
                              down.done();
                            })});
    return st->subscription([](State& s) {
      s.timer.cancel();
      s.sub.cancel();
    });
  });
}

}  // namespace mix
