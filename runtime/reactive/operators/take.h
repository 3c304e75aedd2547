/*
 * Passes values through while counting down, then leaves the source and ends. A source that ends
 * early ends the listener's stream with fewer values, and errors pass through uncounted.
 */
#pragma once

#include <memory>

#include "runtime/reactive/stream.h"

namespace mix {

// The first n values, then the end; the source is left after the last.
template <class T>
Stream<T> Stream<T>::take(int n) const {
  auto up = *this;
  return Stream([up, n](Observer<T> down) {
    // Without this the first value would be sent before the count is looked at. The source is not
    // listened to at all.
    if (n <= 0) return Stream<T>::empty().subscribe(std::move(down));
    auto sink = detail::share(std::move(down));
    struct State : detail::OperatorState<State> {
      Subscription sub;
      int left = 0;
    };
    auto st = std::make_shared<State>();
    st->left = n;
    st->sub = up.subscribe({st->guard([sink](State& s, const T& v) {
                              sink->data(v);
                              // The second test covers a listener that cancelled while it took the
                              // value: it gets no end. With n = 2 the count goes to 1, which
                              // returns here, then to 0, which goes on.
                              if (--s.left > 0 || !s.active) return;
                              s.active = false;
                              s.sub.cancel();
                              sink->done();
                            }),
                            st->guard([sink](State&, const Error& e) { sink->error(e); }),
                            st->guard([sink](State& s) {
                              s.active = false;
                              sink->done();
                            })});
    // The source gave all n values inside its subscribe.
    if (!st->active) st->sub.cancel();
    return st->subscription([](State& s) { s.sub.cancel(); });
  });
}

template <class T>
Stream<T> Stream<T>::first() const {
  return take(1);
}

}  // namespace mix
