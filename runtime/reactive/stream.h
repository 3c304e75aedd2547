#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "runtime/error.h"
#include "runtime/reactive/future.h"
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

template <class S>
struct StreamValue;
template <class U>
struct StreamValue<Stream<U>> {
  using type = U;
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

}  // namespace detail

inline std::string timeoutMessage(Duration d) {
  return "TimeoutException after " + std::to_string(d.count()) + " ms: No stream event";
}

// A cold stream: each listener runs its own subscription. Values reach a
// listener in publication order; errors are events and do not end a stream,
// only `done` does. Hot sources are the subjects (subject.h) and the event
// channels (event_stream.h).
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
    struct State {
      Subscription sub;
      bool active = true;
    };
    auto st = std::make_shared<State>();
    std::weak_ptr<State> w = st;
    st->sub = subscribe({[w, onData](const T& v) {
                           auto s = w.lock();
                           if (s && s->active && onData) onData(v);
                         },
                         [w, onError](const Error& e) {
                           auto s = w.lock();
                           if (!s || !s->active) return;
                           s->active = false;
                           if (onError) onError(e);
                           s->sub.cancel();
                         },
                         [w, onDone] {
                           auto s = w.lock();
                           if (!s || !s->active) return;
                           s->active = false;
                           if (onDone) onDone();
                         }});
    if (!st->active) st->sub.cancel();
    return Subscription([st] {
      st->active = false;
      st->sub.cancel();
    });
  }

  // ---- sources ----

  // Yields one value, then ends, as a task of the event loop.
  static Stream value(T v) {
    return Stream([v](Observer<T> down) {
      auto active = std::make_shared<bool>(true);
      Scheduler::current().postMicrotask([active, v, down] {
        if (!*active) return;
        down.data(v);
        if (*active) down.done();
      });
      return Subscription([active] { *active = false; });
    });
  }

  // Yields the future's value (or its error), then ends. A future keeps one
  // listener, so the stream listens to it once, on its first listen, and
  // hands the outcome to every listener, also to one that comes after it.
  static Stream fromFuture(Future<T> future) {
    struct Listener {
      Observer<T> down;
      std::shared_ptr<bool> active;
    };
    struct Shared {
      std::optional<Future<T>> future;
      std::optional<T> value;
      std::optional<Error> error;
      std::vector<Listener> waiting;

      bool settled() const { return value.has_value() || error.has_value(); }

      void deliver(const Listener& l) const {
        if (!*l.active) return;
        if (value) l.down.data(*value);
        else l.down.error(*error);
        if (*l.active) l.down.done();
      }

      static void settle(const std::shared_ptr<Shared>& self) {
        auto waiting = std::move(self->waiting);
        self->waiting.clear();
        for (const auto& l : waiting) self->deliver(l);
      }
    };
    auto shared = std::make_shared<Shared>();
    shared->future.emplace(std::move(future));
    return Stream([shared](Observer<T> down) {
      auto active = std::make_shared<bool>(true);
      Listener listener{std::move(down), active};
      if (shared->settled()) {
        // Still a task of the event loop, as for the first listener.
        Scheduler::current().postMicrotask([shared, listener] { shared->deliver(listener); });
      } else {
        shared->waiting.push_back(std::move(listener));
        if (shared->future) {
          auto f = std::move(*shared->future);
          shared->future.reset();
          f.then(
              [shared](T v) {
                shared->value.emplace(std::move(v));
                Shared::settle(shared);
              },
              [shared](Error e) {
                shared->error.emplace(std::move(e));
                Shared::settle(shared);
              });
        }
      }
      std::weak_ptr<Shared> w = shared;
      return Subscription([w, active] {
        *active = false;
        // A cancelled listener leaves the queue, so listening and cancelling
        // before the future completes does not pile up observers.
        if (auto s = w.lock()) {
          std::erase_if(s->waiting, [&](const Listener& l) { return l.active == active; });
        }
      });
    });
  }

  // Yields `v` once, `d` after the listen, then ends.
  static Stream delayed(Duration d, T v) {
    return Stream([d, v](Observer<T> down) {
      struct State {
        Timer timer;
        bool active = true;
      };
      auto st = std::make_shared<State>();
      std::weak_ptr<State> w = st;
      st->timer = Timer(d, [w, v, down] {
        auto s = w.lock();
        if (!s || !s->active) return;
        down.data(v);
        if (s->active) down.done();
      });
      return Subscription([st] {
        st->active = false;
        st->timer.cancel();
      });
    });
  }

  // ---- operators ----

  template <class F>
  auto map(F f) const -> Stream<std::decay_t<std::invoke_result_t<F&, const T&>>> {
    using U = std::decay_t<std::invoke_result_t<F&, const T&>>;
    auto up = *this;
    return Stream<U>([up, f](Observer<U> down) mutable {
      return up.subscribe({[down, f](const T& v) mutable {
                             if (auto r = detail::guarded(f, v, down)) down.data(*r);
                           },
                           down.onError, down.onDone});
    });
  }

  // f returns std::optional<U>; values for which it returns none are skipped.
  template <class F>
  auto mapNotNull(F f) const -> Stream<typename std::decay_t<std::invoke_result_t<F&, const T&>>::value_type> {
    using U = typename std::decay_t<std::invoke_result_t<F&, const T&>>::value_type;
    auto up = *this;
    return Stream<U>([up, f](Observer<U> down) mutable {
      return up.subscribe({[down, f](const T& v) mutable {
                             auto r = detail::guarded(f, v, down);
                             if (r && *r) down.data(**r);
                           },
                           down.onError, down.onDone});
    });
  }

  template <class P>
  Stream where(P pred) const {
    auto up = *this;
    return Stream([up, pred](Observer<T> down) mutable {
      return up.subscribe({[down, pred](const T& v) mutable {
                             auto keep = detail::guarded(pred, v, down);
                             if (keep && *keep) down.data(v);
                           },
                           down.onError, down.onDone});
    });
  }

  // Passes a value on only after `d` without a further one: the last of a
  // burst. A value still waiting when the source ends is passed on first.
  Stream debounce(Duration d) const {
    auto up = *this;
    return Stream([up, d](Observer<T> down) {
      struct State {
        Subscription sub;
        Timer timer;
        std::optional<T> pending;
        bool active = true;
      };
      auto st = std::make_shared<State>();
      std::weak_ptr<State> w = st;
      st->sub = up.subscribe({[w, down, d](const T& v) {
                                auto s = w.lock();
                                if (!s || !s->active) return;
                                s->pending = v;
                                s->timer = Timer(d, [w, down] {
                                  auto s = w.lock();
                                  if (!s || !s->active || !s->pending) return;
                                  T value = std::move(*s->pending);
                                  s->pending.reset();
                                  down.data(value);
                                });
                              },
                              [w, down](const Error& e) {
                                auto s = w.lock();
                                if (s && s->active) down.error(e);
                              },
                              [w, down] {
                                auto s = w.lock();
                                if (!s || !s->active) return;
                                s->timer.cancel();
                                if (s->pending) {
                                  T value = std::move(*s->pending);
                                  s->pending.reset();
                                  down.data(value);
                                }
                                s->active = false;
                                down.done();
                              }});
      return Subscription([st] {
        st->active = false;
        st->timer.cancel();
        st->sub.cancel();
      });
    });
  }

  // Each value starts the stream that f makes for it and drops the one
  // before. Ends when the source and the current inner stream have ended.
  template <class F>
  auto switchMap(F f) const -> Stream<typename detail::StreamValue<std::decay_t<std::invoke_result_t<F&, const T&>>>::type> {
    using SU = std::decay_t<std::invoke_result_t<F&, const T&>>;
    using U = typename detail::StreamValue<SU>::type;
    auto up = *this;
    return Stream<U>([up, f](Observer<U> down) mutable {
      struct State {
        Subscription outer, inner;
        bool active = true;
        bool outerDone = false;
        bool innerRunning = false;
        std::uint64_t generation = 0;
      };
      auto st = std::make_shared<State>();
      std::weak_ptr<State> w = st;
      st->outer = up.subscribe(
          {[w, down, f](const T& v) mutable {
             auto s = w.lock();
             if (!s || !s->active) return;
             s->inner.cancel();
             s->innerRunning = false;
             auto inner = detail::guarded(f, v, down);
             if (!inner || !s->active) return;
             const std::uint64_t gen = ++s->generation;
             s->innerRunning = true;
             auto current = [w, gen]() -> std::shared_ptr<State> {
               auto s = w.lock();
               return (s && s->active && s->generation == gen) ? s : nullptr;
             };
             s->inner = inner->subscribe({[current, down](const U& u) {
                                            if (current()) down.data(u);
                                          },
                                          [current, down](const Error& e) {
                                            if (current()) down.error(e);
                                          },
                                          [current, down] {
                                            auto s = current();
                                            if (!s) return;
                                            s->innerRunning = false;
                                            if (s->outerDone) {
                                              s->active = false;
                                              down.done();
                                            }
                                          }});
           },
           [w, down](const Error& e) {
             auto s = w.lock();
             if (s && s->active) down.error(e);
           },
           [w, down] {
             auto s = w.lock();
             if (!s || !s->active) return;
             s->outerDone = true;
             if (!s->innerRunning) {
               s->active = false;
               down.done();
             }
           }});
      return Subscription([st] {
        st->active = false;
        st->inner.cancel();
        st->outer.cancel();
      });
    });
  }

  // Yields `first` (as a task of the event loop), then the source's values.
  Stream startWith(T first) const {
    auto up = *this;
    return Stream([up, first](Observer<T> down) {
      auto active = std::make_shared<bool>(true);
      Scheduler::current().postMicrotask([active, first, down] {
        if (*active) down.data(first);
      });
      auto sub = std::make_shared<Subscription>(up.subscribe(down));
      return Subscription([active, sub] {
        *active = false;
        sub->cancel();
      });
    });
  }

  // Folds the values; yields each new accumulator, not the seed.
  template <class A, class F>
  Stream<A> scan(A seed, F f) const {
    auto up = *this;
    return Stream<A>([up, seed, f](Observer<A> down) mutable {
      auto acc = std::make_shared<A>(seed);
      return up.subscribe({[acc, down, f](const T& v) mutable {
                             try {
                               *acc = f(std::move(*acc), v);
                             } catch (const std::exception& e) {
                               down.error(detail::exceptionError(e));
                               return;
                             }
                             down.data(*acc);
                           },
                           down.onError, down.onDone});
    });
  }

  // The first n values, then the end.
  Stream take(int n) const {
    auto up = *this;
    return Stream([up, n](Observer<T> down) {
      struct State {
        Subscription sub;
        int left = 0;
        bool active = true;
      };
      auto st = std::make_shared<State>();
      st->left = n;
      std::weak_ptr<State> w = st;
      if (n <= 0) {
        return Stream<T>::empty().subscribe(down);
      }
      st->sub = up.subscribe({[w, down](const T& v) {
                                auto s = w.lock();
                                if (!s || !s->active) return;
                                down.data(v);
                                if (--s->left > 0 || !s->active) return;
                                s->active = false;
                                s->sub.cancel();
                                down.done();
                              },
                              [w, down](const Error& e) {
                                auto s = w.lock();
                                if (s && s->active) down.error(e);
                              },
                              [w, down] {
                                auto s = w.lock();
                                if (!s || !s->active) return;
                                s->active = false;
                                down.done();
                              }});
      if (!st->active) st->sub.cancel();
      return Subscription([st] {
        st->active = false;
        st->sub.cancel();
      });
    });
  }

  Stream first() const { return take(1); }

  // Skips a value equal to the one passed on before it.
  Stream distinct() const {
    auto up = *this;
    return Stream([up](Observer<T> down) {
      auto last = std::make_shared<std::optional<T>>();
      return up.subscribe({[last, down](const T& v) {
                             if (*last && **last == v) return;
                             *last = v;
                             down.data(v);
                           },
                           down.onError, down.onDone});
    });
  }

  // Adds a time-out error whenever `d` passes without an event since the
  // listen or the last event; the watch then starts again.
  Stream timeout(Duration d) const {
    auto up = *this;
    return Stream([up, d](Observer<T> down) {
      struct State {
        Subscription sub;
        Timer timer;
        bool active = true;
        std::function<void()> arm;
      };
      auto st = std::make_shared<State>();
      std::weak_ptr<State> w = st;
      st->arm = [w, down, d] {
        auto s = w.lock();
        if (!s || !s->active) return;
        s->timer = Timer(d, [w, down, d] {
          auto s = w.lock();
          if (!s || !s->active) return;
          s->arm();
          down.error(Error("timeout", timeoutMessage(d)));
        });
      };
      st->arm();
      st->sub = up.subscribe({[w, down](const T& v) {
                                auto s = w.lock();
                                if (!s || !s->active) return;
                                s->arm();
                                down.data(v);
                              },
                              [w, down](const Error& e) {
                                auto s = w.lock();
                                if (!s || !s->active) return;
                                s->arm();
                                down.error(e);
                              },
                              [w, down] {
                                auto s = w.lock();
                                if (!s || !s->active) return;
                                s->active = false;
                                s->timer.cancel();
                                down.done();
                              }});
      return Subscription([st] {
        st->active = false;
        st->timer.cancel();
        st->sub.cancel();
      });
    });
  }

  // On an error, drops the current attempt and listens to the source again
  // at once. After the error of attempt count + 1, yields every remembered
  // error, oldest first, and ends.
  Stream retry(int count) const {
    auto up = *this;
    return Stream([up, count](Observer<T> down) {
      struct State {
        Subscription attempt;
        std::vector<Error> errors;
        std::uint64_t generation = 0;
        bool active = true;
        bool cancelled = false;
        std::function<void()> start;
      };
      auto st = std::make_shared<State>();
      std::weak_ptr<State> w = st;
      st->start = [w, up, down, count] {
        auto s = w.lock();
        if (!s || !s->active) return;
        const std::uint64_t gen = ++s->generation;
        // Only the latest attempt speaks; one that failed is over even if it
        // sends more.
        auto current = [w, gen]() -> std::shared_ptr<State> {
          auto s = w.lock();
          return (s && s->active && s->generation == gen) ? s : nullptr;
        };
        Subscription sub = up.subscribe({[current, down](const T& v) {
                                           if (current()) down.data(v);
                                         },
                                         [current, down, count](const Error& e) {
                                           auto s = current();
                                           if (!s) return;
                                           s->errors.push_back(e);
                                           s->attempt.cancel();
                                           if (static_cast<int>(s->errors.size()) <= count) {
                                             s->start();
                                             return;
                                           }
                                           s->active = false;
                                           for (const auto& err : s->errors) {
                                             if (s->cancelled) return;
                                             down.error(err);
                                           }
                                           if (!s->cancelled) down.done();
                                         },
                                         [current, down] {
                                           auto s = current();
                                           if (!s) return;
                                           s->active = false;
                                           down.done();
                                         }});
        // An attempt that failed inside its subscribe has already started the
        // next one, which holds `attempt` now: keep that, end this one.
        if (s->active && s->generation == gen) s->attempt = std::move(sub);
        else sub.cancel();
      };
      st->start();
      return Subscription([st] {
        st->active = false;
        st->cancelled = true;
        st->attempt.cancel();
      });
    });
  }

  static Stream empty() {
    return Stream([](Observer<T> down) {
      auto active = std::make_shared<bool>(true);
      Scheduler::current().postMicrotask([active, down] {
        if (*active) down.done();
      });
      return Subscription([active] { *active = false; });
    });
  }

private:
  SubscribeFn subscribe_;
};

// Ticks 1, 2, 3, ... every `period`, the first one `period` after the listen.
inline Stream<std::int64_t> periodic(Duration period) {
  return Stream<std::int64_t>([period](Observer<std::int64_t> down) {
    struct State {
      Timer timer;
      std::int64_t count = 0;
      bool active = true;
      std::function<void()> schedule;
    };
    auto st = std::make_shared<State>();
    std::weak_ptr<State> w = st;
    st->schedule = [w, down, period] {
      auto s = w.lock();
      if (!s || !s->active) return;
      s->timer = Timer(period, [w, down] {
        auto s = w.lock();
        if (!s || !s->active) return;
        s->schedule();
        down.data(++s->count);
      });
    };
    st->schedule();
    return Subscription([st] {
      st->active = false;
      st->timer.cancel();
    });
  });
}

// Yields f(latest a, latest b) for every value of either, once both have
// yielded. Ends when both have ended.
template <class A, class B, class F>
auto combineLatest(Stream<A> a, Stream<B> b, F f) -> Stream<std::decay_t<std::invoke_result_t<F&, const A&, const B&>>> {
  using R = std::decay_t<std::invoke_result_t<F&, const A&, const B&>>;
  return Stream<R>([a, b, f](Observer<R> down) mutable {
    struct State {
      std::optional<A> la;
      std::optional<B> lb;
      Subscription sa, sb;
      int doneCount = 0;
      bool active = true;
    };
    auto st = std::make_shared<State>();
    std::weak_ptr<State> w = st;
    auto yieldLatest = [w, down, f]() mutable {
      auto s = w.lock();
      if (!s || !s->active || !s->la || !s->lb) return;
      std::optional<R> r;
      try {
        r.emplace(f(*s->la, *s->lb));
      } catch (const std::exception& e) {
        down.error(detail::exceptionError(e));
        return;
      }
      down.data(*r);
    };
    auto onError = [w, down](const Error& e) {
      auto s = w.lock();
      if (s && s->active) down.error(e);
    };
    auto onDone = [w, down] {
      auto s = w.lock();
      if (!s || !s->active) return;
      if (++s->doneCount == 2) {
        s->active = false;
        down.done();
      }
    };
    st->sa = a.subscribe({[w, yieldLatest](const A& v) mutable {
                            if (auto s = w.lock()) s->la = v;
                            yieldLatest();
                          },
                          onError, onDone});
    st->sb = b.subscribe({[w, yieldLatest](const B& v) mutable {
                            if (auto s = w.lock()) s->lb = v;
                            yieldLatest();
                          },
                          onError, onDone});
    return Subscription([st] {
      st->active = false;
      st->sa.cancel();
      st->sb.cancel();
    });
  });
}

}  // namespace mix
