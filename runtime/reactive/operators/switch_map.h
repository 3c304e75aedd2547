/*
 * Follows one inner stream at a time, made by f from the source's latest value. The source's
 * callbacks replace the inner stream, and a generation number tells the events of the current one
 * from those of its predecessors. The source and the inner stream may end in either order, and
 * whichever ends last ends the listener's stream. Errors pass on from both and end neither.
 */
#pragma once

#include <cstdint>
#include <memory>

#include "runtime/reactive/stream.h"

namespace mix {

// Each value starts the stream that f makes for it and drops the one
// before. Ends when the source and the current inner stream have ended.
template <class T>
template <class F>
auto Stream<T>::switchMap(F f) const -> Stream<typename detail::StreamValue<detail::ResultOf<F, T>>::type> {
  using U = typename detail::StreamValue<detail::ResultOf<F, T>>::type;
  // Copied into the listen function, since the returned stream may be listened to after this
  // object is gone.
  auto up = *this;
  return Stream<U>([up, f](Observer<U> down) mutable {
    auto sink = detail::share(std::move(down));
    struct State : detail::OperatorState<State> {
      Subscription outer, inner;
      bool outerDone = false;
      bool innerRunning = false;
      std::uint64_t generation = 0;
    };
    auto st = std::make_shared<State>();
    st->outer = up.subscribe({st->guard([sink, f](State& s, const T& v) mutable {
                                s.inner.cancel();
                                s.innerRunning = false;
                                auto inner = detail::guarded(f, v, *sink);
                                // When f throws, guarded has already sent the error and there is
                                // nothing to start; the source goes on. The listener may also have
                                // cancelled while f or that error ran, and then no inner stream
                                // may be started.
                                if (!inner || !s.active) return;
                                const std::uint64_t gen = ++s.generation;
                                // Set before the subscribe: an inner stream that ends inside it
                                // clears the flag again, while setting it afterwards would leave
                                // it true and hold back the end.
                                s.innerRunning = true;
                                // Only the latest inner stream speaks.
                                s.inner = inner->subscribe({s.guard([gen, sink](State& cur, const U& u) {
                                                              if (cur.generation == gen) sink->data(u);
                                                            }),
                                                            s.guard([gen, sink](State& cur, const Error& e) {
                                                              if (cur.generation == gen) sink->error(e);
                                                            }),
                                                            s.guard([gen, sink](State& cur) {
                                                              // The end of a replaced stream must not clear the
                                                              // flag of its successor: once the second value has
                                                              // made generation 2, an end from generation 1 is
                                                              // dropped here.
                                                              if (cur.generation != gen) return;
                                                              cur.innerRunning = false;
                                                              if (cur.outerDone) {
                                                                cur.active = false;
                                                                sink->done();
                                                              }
                                                            })});
                              }),
                              st->guard([sink](State&, const Error& e) { sink->error(e); }),
                              st->guard([sink](State& s) {
                                s.outerDone = true;
                                // With an inner stream still running, the end is left to that
                                // stream's own end callback, which finds outerDone set.
                                if (!s.innerRunning) {
                                  s.active = false;
                                  sink->done();
                                }
                              })});
    return st->subscription([](State& s) {
      s.inner.cancel();
      s.outer.cancel();
    });
  });
}

}  // namespace mix
