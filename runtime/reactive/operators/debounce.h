#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "runtime/reactive/stream.h"

namespace mix {

// Passes a value on only after `d` without a further one: the last of a
// burst. A value still waiting when the source ends is passed on first.
template <class T>
Stream<T> Stream<T>::debounce(Duration d) const {
  auto up = *this;
  return Stream([up, d](Observer<T> down) {
    struct State : detail::OperatorState<State> {
      Subscription sub;
      Timer timer;
      std::optional<T> pending;
    };
    auto st = std::make_shared<State>();
    st->sub = up.subscribe({st->guard([down, d](State& s, const T& v) {
                              s.pending = v;
                              s.timer = Timer(d, s.guard([down](State& quiet) {
                                if (!quiet.pending) return;
                                T value = std::move(*quiet.pending);
                                quiet.pending.reset();
                                down.data(value);
                              }));
                            }),
                            st->guard([down](State&, const Error& e) { down.error(e); }),
                            st->guard([down](State& s) {
                              s.timer.cancel();
                              if (s.pending) {
                                T value = std::move(*s.pending);
                                s.pending.reset();
                                down.data(value);
                              }
                              s.active = false;
                              down.done();
                            })});
    return st->subscription([](State& s) {
      s.timer.cancel();
      s.sub.cancel();
    });
  });
}

}  // namespace mix
