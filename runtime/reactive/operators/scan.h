#pragma once

#include <exception>
#include <memory>
#include <utility>

#include "runtime/reactive/stream.h"

namespace mix {

// Folds the values; yields each new accumulator, not the seed. An exception
// of f becomes an error event and leaves the accumulator as it was.
template <class T>
template <class A, class F>
Stream<A> Stream<T>::scan(A seed, F f) const {
  auto up = *this;
  return Stream<A>([up, seed, f](Observer<A> down) mutable {
    auto acc = std::make_shared<A>(seed);
    auto sink = detail::share(std::move(down));
    return up.subscribe({[acc, sink, f](const T& v) mutable {
                           try {
                             *acc = f(std::move(*acc), v);
                           } catch (const std::exception& e) {
                             sink->error(detail::exceptionError(e));
                             return;
                           }
                           sink->data(*acc);
                         },
                         sink->onError, sink->onDone});
  });
}

}  // namespace mix
