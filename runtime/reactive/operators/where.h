#pragma once

#include "runtime/reactive/stream.h"

namespace mix {

// Passes on the values for which pred holds; an exception of pred becomes
// an error event.
template <class T>
template <class P>
Stream<T> Stream<T>::where(P pred) const {
  auto up = *this;
  return Stream([up, pred](Observer<T> down) mutable {
    auto sink = detail::share(std::move(down));
    return up.subscribe({[sink, pred](const T& v) mutable {
                           auto keep = detail::guarded(pred, v, *sink);
                           if (keep && *keep) sink->data(v);
                         },
                         sink->onError, sink->onDone});
  });
}

}  // namespace mix
