/*
 * Holds back the newest value in `pending` while a timer runs, and sends it when the timer fires
 * or the source ends. Errors pass straight through and leave the waiting value and its timer
 * alone.
 */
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
    auto sink = detail::share(std::move(down));
    struct State : detail::OperatorState<State> {
      Subscription sub;
      Timer timer;
      std::optional<T> pending;
    };
    auto st = std::make_shared<State>();
    st->sub = up.subscribe({st->guard([sink, d](State& s, const T& v) {
                              s.pending = v;
                              // Replacing the timer starts the wait over: with d = 100 ms, values
                              // at 0, 40 and 90 ms give one output, the third value, at about 190
                              // ms.
                              s.timer = Timer(d, s.guard([sink](State& quiet) {
                                if (!quiet.pending) return;
                                T value = std::move(*quiet.pending);
                                // Emptied before the send, because the listener may make the
                                // source yield again at once; a reset afterwards would throw that
                                // new value away.
                                quiet.pending.reset();
                                sink->data(value);
                              }));
                            }),
                            st->guard([sink](State&, const Error& e) { sink->error(e); }),
                            st->guard([sink](State& s) {
                              s.timer.cancel();
                              if (s.pending) {
                                T value = std::move(*s.pending);
                                s.pending.reset();
                                sink->data(value);
                              }
                              s.active = false;
                              sink->done();
                            })});
    return st->subscription([](State& s) {
      s.timer.cancel();
      s.sub.cancel();
    });
  });
}

}  // namespace mix
