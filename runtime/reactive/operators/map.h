#pragma once

#include "runtime/reactive/stream.h"

namespace mix {

// Yields f(v) for every value v; an exception of f becomes an error event.
template <class T>
template <class F>
auto Stream<T>::map(F f) const -> Stream<detail::ResultOf<F, T>> {
  using U = detail::ResultOf<F, T>;
  auto up = *this;
  return Stream<U>([up, f](Observer<U> down) mutable {
    auto sink = detail::share(std::move(down));
    return up.subscribe({[sink, f](const T& v) mutable {
                           if (auto r = detail::guarded(f, v, *sink)) sink->data(*r);
                         },
                         sink->onError, sink->onDone});
  });
}

}  // namespace mix
