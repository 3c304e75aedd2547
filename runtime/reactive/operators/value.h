#pragma once

#include <memory>

#include "runtime/reactive/stream.h"

namespace mix {

// Yields one value, then ends, as a task of the event loop.
template <class T>
Stream<T> Stream<T>::value(T v) {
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

}  // namespace mix
