#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "runtime/reactive/stream.h"

namespace mix {

// On an error, drops the current attempt and listens to the source again
// at once. After the error of attempt count + 1, yields every remembered
// error, oldest first, and ends.
template <class T>
Stream<T> Stream<T>::retry(int count) const {
  auto up = *this;
  return Stream([up, count](Observer<T> down) {
    auto sink = detail::share(std::move(down));
    struct State : detail::OperatorState<State> {
      Subscription attempt;
      std::vector<Error> errors;
      std::uint64_t generation = 0;
      bool cancelled = false;
      std::function<void()> start;
    };
    auto st = std::make_shared<State>();
    st->start = st->guard([up, sink, count](State& s) {
      const std::uint64_t gen = ++s.generation;
      // Only the latest attempt speaks; one that failed is over even if it
      // sends more.
      Subscription sub = up.subscribe({s.guard([gen, sink](State& cur, const T& v) {
                                         if (cur.generation == gen) sink->data(v);
                                       }),
                                       s.guard([gen, sink, count](State& cur, const Error& e) {
                                         if (cur.generation != gen) return;
                                         cur.errors.push_back(e);
                                         cur.attempt.cancel();
                                         if (static_cast<int>(cur.errors.size()) <= count) {
                                           cur.start();
                                           return;
                                         }
                                         cur.active = false;
                                         for (const auto& err : cur.errors) {
                                           if (cur.cancelled) return;
                                           sink->error(err);
                                         }
                                         if (!cur.cancelled) sink->done();
                                       }),
                                       s.guard([gen, sink](State& cur) {
                                         if (cur.generation != gen) return;
                                         cur.active = false;
                                         sink->done();
                                       })});
      // An attempt that failed inside its subscribe has already started the
      // next one, which holds `attempt` now: keep that, end this one.
      if (s.active && s.generation == gen) s.attempt = std::move(sub);
      else sub.cancel();
    });
    st->start();
    return st->subscription([](State& s) {
      s.cancelled = true;
      s.attempt.cancel();
    });
  });
}

}  // namespace mix
