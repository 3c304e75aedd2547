#pragma once

#include "runtime/reactive/stream.h"

namespace mix {

// f returns std::optional<U>; values for which it returns none are skipped.
// An exception of f becomes an error event.
template <class T>
template <class F>
auto Stream<T>::mapNotNull(F f) const -> Stream<typename detail::ResultOf<F, T>::value_type> {
  using U = typename detail::ResultOf<F, T>::value_type;
  auto up = *this;
  return Stream<U>([up, f](Observer<U> down) mutable {
    auto sink = detail::share(std::move(down));
    return up.subscribe({[sink, f](const T& v) mutable {
                           auto r = detail::guarded(f, v, *sink);
                           if (r && *r) sink->data(**r);
                         },
                         sink->onError, sink->onDone});
  });
}

}  // namespace mix
