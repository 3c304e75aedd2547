#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "runtime/error.h"
#include "runtime/reactive/subscription.h"

namespace mix::detail {

// The state of one listen of an operator that keeps state: the operator
// derives its own State from OperatorState<State> and makes it with
// std::make_shared. The listen's subscription owns it; the callbacks the
// operator hands to its sources and timers hold it weakly, so that the
// state goes with the listen and a timer or source that fires late finds
// nothing to do.
template <class State>
struct OperatorState : std::enable_shared_from_this<State> {
  // False once the listen has been cancelled or has ended.
  bool active = true;

  // A callback that runs f(state, args...) only while the listen is active.
  // It holds the state for the length of the call, so a listener that
  // cancels from inside it does not pull the state away from under f.
  template <class F>
  auto guard(F f) {
    return [weak = this->weak_from_this(), f = std::move(f)](const auto&... args) mutable {
      auto state = weak.lock();
      if (state && state->active) f(*state, args...);
    };
  }

  // The listen's subscription, which owns the state: cancelling it ends the
  // listen, then `stop` cancels what the state still runs (its timers, its
  // own listens).
  template <class Stop>
  Subscription subscription(Stop stop) {
    return Subscription([state = this->shared_from_this(), stop = std::move(stop)]() mutable {
      state->active = false;
      stop(*state);
    });
  }
};

inline Error exceptionError(const std::exception& e) { return Error("exception", e.what()); }

// Calls f(v) and turns an exception into an error event, so that a failing
// mapping function ends up on the stream instead of unwinding the loop.
template <class F, class V, class Down>
auto guarded(F& f, const V& v, const Down& down) -> std::optional<std::decay_t<std::invoke_result_t<F&, const V&>>> {
  try {
    return f(v);
  } catch (const std::exception& e) {
    down.error(exceptionError(e));
    return std::nullopt;
  }
}

}  // namespace mix::detail
