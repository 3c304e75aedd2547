#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "runtime/reactive/stream.h"

namespace mix {

// Yields the future's value (or its error), then ends. A future keeps one
// listener, so the stream listens to it once, on its first listen, and
// hands the outcome to every listener, also to one that comes after it.
template <class T>
Stream<T> Stream<T>::fromFuture(Future<T> future) {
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

}  // namespace mix
