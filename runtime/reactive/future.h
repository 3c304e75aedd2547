#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "runtime/error.h"
#include "runtime/scheduling/scheduler.h"

namespace mix {

// The value of a future that only says "done".
struct Unit {
  bool operator==(const Unit&) const = default;
};

template <class T>
class Future;

namespace detail {

template <class T>
struct FutureState {
  std::optional<T> value;
  std::optional<Error> error;
  std::function<void(T)> onValue;
  std::function<void(Error)> onError;
  bool listened = false;

  bool done() const { return value.has_value() || error.has_value(); }

  // Hands the outcome to the listener as a task of the event loop, so a
  // listener never runs inside the code that completed the future.
  static void deliver(const std::shared_ptr<FutureState>& self) {
    if (!self->listened || !self->done()) return;
    Scheduler::current().postMicrotask([self] {
      if (self->value) {
        if (self->onValue) self->onValue(std::move(*self->value));
      } else if (self->onError) {
        self->onError(std::move(*self->error));
      }
      self->onValue = nullptr;
      self->onError = nullptr;
    });
  }
};

}  // namespace detail

// The producing side of a future. Completing it more than once is ignored.
template <class T>
class Promise {
public:
  Promise() : state_(std::make_shared<detail::FutureState<T>>()) {}

  Future<T> future() const { return Future<T>(state_); }

  void resolve(T value) const {
    if (state_->done()) return;
    state_->value.emplace(std::move(value));
    detail::FutureState<T>::deliver(state_);
  }

  void reject(Error error) const {
    if (state_->done()) return;
    state_->error.emplace(std::move(error));
    detail::FutureState<T>::deliver(state_);
  }

  bool completed() const { return state_->done(); }

private:
  std::shared_ptr<detail::FutureState<T>> state_;
};

// A single result that arrives later on the event loop: a value or an error.
// A future has one listener; `then` attaches it.
template <class T>
class Future {
public:
  using ValueType = T;

  explicit Future(std::shared_ptr<detail::FutureState<T>> state) : state_(std::move(state)) {}

  static Future value(T v) {
    Promise<T> p;
    p.resolve(std::move(v));
    return p.future();
  }

  static Future failed(Error e) {
    Promise<T> p;
    p.reject(std::move(e));
    return p.future();
  }

  // Attaches the listener. Without an error callback an error is dropped.
  void then(std::function<void(T)> onValue, std::function<void(Error)> onError = {}) const {
    state_->onValue = std::move(onValue);
    state_->onError = std::move(onError);
    state_->listened = true;
    detail::FutureState<T>::deliver(state_);
  }

  // A future of f(value); errors pass through unchanged.
  template <class F>
  auto map(F f) const -> Future<std::invoke_result_t<F, T>> {
    using U = std::invoke_result_t<F, T>;
    Promise<U> p;
    then([p, f = std::move(f)](T v) mutable { p.resolve(f(std::move(v))); },
         [p](Error e) { p.reject(std::move(e)); });
    return p.future();
  }

  // A future of the future that f returns; errors pass through unchanged.
  template <class F>
  auto flatMap(F f) const -> std::invoke_result_t<F, T> {
    using FU = std::invoke_result_t<F, T>;
    using U = typename FU::ValueType;
    Promise<U> p;
    then(
        [p, f = std::move(f)](T v) mutable {
          f(std::move(v)).then([p](U u) { p.resolve(std::move(u)); },
                               [p](Error e) { p.reject(std::move(e)); });
        },
        [p](Error e) { p.reject(std::move(e)); });
    return p.future();
  }

private:
  std::shared_ptr<detail::FutureState<T>> state_;
};

// Waits for two futures started together. Completes when both have
// completed: with both values, or with the first argument's error.
template <class A, class B>
Future<std::pair<A, B>> whenBoth(Future<A> a, Future<B> b) {
  struct Join {
    Promise<std::pair<A, B>> promise;
    std::optional<A> a;
    std::optional<B> b;
    std::optional<Error> errorA, errorB;
    int pending = 2;
    void settle() {
      if (--pending > 0) return;
      if (errorA) promise.reject(std::move(*errorA));
      else if (errorB) promise.reject(std::move(*errorB));
      else promise.resolve({std::move(*a), std::move(*b)});
    }
  };
  auto join = std::make_shared<Join>();
  a.then([join](A v) { join->a.emplace(std::move(v)); join->settle(); },
         [join](Error e) { join->errorA.emplace(std::move(e)); join->settle(); });
  b.then([join](B v) { join->b.emplace(std::move(v)); join->settle(); },
         [join](Error e) { join->errorB.emplace(std::move(e)); join->settle(); });
  return join->promise.future();
}

}  // namespace mix
