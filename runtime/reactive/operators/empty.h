#pragma once

#include <memory>

#include "runtime/reactive/stream.h"

namespace mix {

// Ends at once, as a task of the event loop, without a value.
template <class T>
Stream<T> Stream<T>::empty() {
  return Stream([](Observer<T> down) {
    auto active = std::make_shared<bool>(true);
    Scheduler::current().postMicrotask([active, down] {
      if (*active) down.done();
    });
    return Subscription([active] { *active = false; });
  });
}

}  // namespace mix
