/*
 * Watches a source for silence with a timer that is armed at the listen and armed anew by values,
 * by errors and by its own firing. A time-out is an ordinary error event: the source stays
 * subscribed, and a silence of three times `d` gives about three errors.
 */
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
    auto sink = detail::share(std::move(down));
    struct State : detail::OperatorState<State> {
      Subscription sub;
      Timer timer;
      std::function<void()> arm;
    };
    auto st = std::make_shared<State>();
    st->arm = st->guard([sink, d](State& s) {
      s.timer = Timer(d, s.guard([sink, d](State& due) {
        // Armed before the error is sent, so a listener that cancels on the error also stops the
        // new timer.
        due.arm();
        sink->error(Error("timeout", timeoutMessage(d)));
      }));
    });
    // Comes before the subscribe, so that events sent inside it restart a watch that already runs,
    // and an end sent inside it finds the timer to cancel.
    st->arm();
    st->sub = up.subscribe({st->guard([sink](State& s, const T& v) {
                              // Restarted before the listener runs, so the time it spends on the
                              // value counts towards `d`.
                              s.arm();
                              sink->data(v);
                            }),
                            st->guard([sink](State& s, const Error& e) {
                              s.arm();
                              sink->error(e);
                            }),
                            st->guard([sink](State& s) {
                              s.active = false;
                              s.timer.cancel();
                              sink->done();
                            })});
    return st->subscription([](State& s) {
      s.timer.cancel();
      s.sub.cancel();
    });
  });
}

}  // namespace mix
