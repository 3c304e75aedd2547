#pragma once

#include <memory>

#include "runtime/reactive/stream.h"

namespace mix {

// Yields `v` once, `d` after the listen, then ends.
template <class T>
Stream<T> Stream<T>::delayed(Duration d, T v) {
  return Stream([d, v](Observer<T> down) {
    struct State : detail::OperatorState<State> {
      Timer timer;
    };
    auto st = std::make_shared<State>();
    st->timer = Timer(d, st->guard([v, down](State& s) {
      down.data(v);
      if (s.active) down.done();
    }));
    return st->subscription([](State& s) { s.timer.cancel(); });
  });
}

}  // namespace mix
