#pragma once

#include <memory>

#include "runtime/reactive/stream.h"

namespace mix {

// Yields `first` (as a task of the event loop), then the source's values.
template <class T>
Stream<T> Stream<T>::startWith(T first) const {
  auto up = *this;
  return Stream([up, first](Observer<T> down) {
    auto sink = detail::share(std::move(down));
    auto active = std::make_shared<bool>(true);
    Scheduler::current().postMicrotask([active, first, sink] {
      if (*active) sink->data(first);
    });
    auto sub = std::make_shared<Subscription>(up.subscribe(*sink));
    return Subscription([active, sub] {
      *active = false;
      sub->cancel();
    });
  });
}

}  // namespace mix
