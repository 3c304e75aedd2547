#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "runtime/error.h"
#include "runtime/reactive/future.h"
#include "runtime/reactive/operators/operator_guard.h"
#include "runtime/reactive/subscription.h"
#include "runtime/scheduling/scheduler.h"

namespace mix {

template <class T>
struct Observer {
  std::function<void(const T&)> onData;
  std::function<void(const Error&)> onError;
  std::function<void()> onDone;

  void data(const T& v) const {
    if (onData) onData(v);
  }
  void error(const Error& e) const {
    if (onError) onError(e);
  }
  void done() const {
    if (onDone) onDone();
  }
};

template <class T>
class Stream;

namespace detail {

// The observer an operator passes values on to, held once for the listen
// and shared by every callback the operator hands its sources. A callback
// holding its own copy would copy the whole chain of observers below it:
// an operator that hands on three callbacks would triple what a listen
// copies, and a chain of n such operators would copy the listener's
// callbacks 3^n times.
template <class T>
using SharedObserver = std::shared_ptr<const Observer<T>>;

template <class T>
SharedObserver<T> share(Observer<T> observer) {
  return std::make_shared<const Observer<T>>(std::move(observer));
}

template <class S>
struct StreamValue;
template <class U>
struct StreamValue<Stream<U>> {
  using type = U;
};

// What f makes of a value (or of several).
template <class F, class... V>
using ResultOf = std::decay_t<std::invoke_result_t<F&, const V&...>>;

}  // namespace detail

// A cold stream: each listener runs its own subscription. Values reach a
// listener in publication order; errors are events and do not end a stream,
// only `done` does. Hot sources are the subjects (subject.h) and the event
// channels (event_stream.h).
//
// Each source and operator is defined, with its contract, in a header of its
// own under operators/ named after it; this header includes them all.
template <class T>
class Stream {
public:
  using ValueType = T;
  using SubscribeFn = std::function<Subscription(Observer<T>)>;

  // A stream that never yields.
  Stream() : subscribe_([](Observer<T>) { return Subscription(); }) {}
  explicit Stream(SubscribeFn f) : subscribe_(std::move(f)) {}

  Subscription subscribe(Observer<T> observer) const { return subscribe_(std::move(observer)); }

  // With cancelOnError the subscription ends after the first error.
  Subscription listen(std::function<void(const T&)> onData, std::function<void(const Error&)> onError = {},
                      std::function<void()> onDone = {}, bool cancelOnError = false) const {
    if (!cancelOnError) return subscribe({std::move(onData), std::move(onError), std::move(onDone)});
    struct State : detail::OperatorState<State> {
      Subscription sub;
    };
    auto st = std::make_shared<State>();
    st->sub = subscribe({st->guard([onData](State&, const T& v) {
                           if (onData) onData(v);
                         }),
                         st->guard([onError](State& s, const Error& e) {
                           s.active = false;
                           if (onError) onError(e);
                           s.sub.cancel();
                         }),
                         st->guard([onDone](State& s) {
                           s.active = false;
                           if (onDone) onDone();
                         })});
    if (!st->active) st->sub.cancel();
    return st->subscription([](State& s) { s.sub.cancel(); });
  }

  // ---- sources ----

  static Stream value(T v);
  static Stream fromFuture(Future<T> future);
  static Stream delayed(Duration d, T v);
  static Stream empty();

  // ---- operators ----

  template <class F>
  auto map(F f) const -> Stream<detail::ResultOf<F, T>>;
  template <class F>
  auto mapNotNull(F f) const -> Stream<typename detail::ResultOf<F, T>::value_type>;
  template <class P>
  Stream where(P pred) const;
  Stream debounce(Duration d) const;
  template <class F>
  auto switchMap(F f) const -> Stream<typename detail::StreamValue<detail::ResultOf<F, T>>::type>;
  template <class A, class F>
  Stream<A> scan(A seed, F f) const;
  Stream take(int n) const;
  Stream first() const;  // take(1), in take.h
  Stream distinct() const;
  Stream timeout(Duration d) const;
  Stream retry(int count) const;

private:
  SubscribeFn subscribe_;
};

}  // namespace mix

// The definitions of the members above, and the free sources and operators:
// periodic, combineLatest, silenceAfter.
#include "runtime/reactive/operators/combine_latest.h"
#include "runtime/reactive/operators/debounce.h"
#include "runtime/reactive/operators/delayed.h"
#include "runtime/reactive/operators/distinct.h"
#include "runtime/reactive/operators/empty.h"
#include "runtime/reactive/operators/from_future.h"
#include "runtime/reactive/operators/map.h"
#include "runtime/reactive/operators/map_not_null.h"
#include "runtime/reactive/operators/periodic.h"
#include "runtime/reactive/operators/retry.h"
#include "runtime/reactive/operators/scan.h"
#include "runtime/reactive/operators/silence_after.h"
#include "runtime/reactive/operators/switch_map.h"
#include "runtime/reactive/operators/take.h"
#include "runtime/reactive/operators/timeout.h"
#include "runtime/reactive/operators/value.h"
#include "runtime/reactive/operators/where.h"
