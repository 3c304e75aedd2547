/*
 * Joins two sources through one state per listen, which the callbacks of both write to. A value
 * replaces the latest one of its side, then yieldLatest reads both sides, calls f and sends the
 * result down. Errors of either source pass on and end nothing.
 */
#pragma once

#include <exception>
#include <memory>
#include <optional>

#include "runtime/reactive/stream.h"

namespace mix {

// Yields f(latest a, latest b) for every value of either, once both have
// yielded. Ends when both have ended. An exception of f becomes an error
// event.
template <class A, class B, class F>
auto combineLatest(Stream<A> a, Stream<B> b, F f) -> Stream<detail::ResultOf<F, A, B>> {
  using R = detail::ResultOf<F, A, B>;
  return Stream<R>([a, b, f](Observer<R> down) mutable {
    auto sink = detail::share(std::move(down));
    struct State : detail::OperatorState<State> {
      std::optional<A> la;
      std::optional<B> lb;
      Subscription sa, sb;
      int doneCount = 0;
    };
    auto st = std::make_shared<State>();
    auto yieldLatest = [sink, f](State& s) mutable {
      // A value that comes while the other side is still empty is kept but yields nothing: a
      // giving 1, 2 and then b giving 10 yields f(2, 10) alone.
      if (!s.la || !s.lb) return;
      // The result is carried out of the try block before it is sent, so an exception thrown by
      // the listener is not taken for one of f.
      std::optional<R> r;
      try {
        r.emplace(f(*s.la, *s.lb));
      } catch (const std::exception& e) {
        sink->error(detail::exceptionError(e));
        return;
      }
      sink->data(*r);
    };
    auto onError = st->guard([sink](State&, const Error& e) { sink->error(e); });
    auto onDone = st->guard([sink](State& s) {
      if (++s.doneCount == 2) {
        s.active = false;
        sink->done();
      }
    });
    st->sa = a.subscribe({st->guard([yieldLatest](State& s, const A& v) mutable {
                            s.la = v;
                            yieldLatest(s);
                          }),
                          onError, onDone});
    st->sb = b.subscribe({st->guard([yieldLatest](State& s, const B& v) mutable {
                            s.lb = v;
                            yieldLatest(s);
                          }),
                          onError, onDone});
    return st->subscription([](State& s) {
      s.sa.cancel();
      s.sb.cancel();
    });
  });
}

}  // namespace mix
