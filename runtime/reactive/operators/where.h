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
    return up.subscribe({[down, pred](const T& v) mutable {
                           auto keep = detail::guarded(pred, v, down);
                           if (keep && *keep) down.data(v);
                         },
                         down.onError, down.onDone});
  });
}

}  // namespace mix
