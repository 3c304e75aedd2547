#pragma once

#include <memory>
#include <optional>

#include "runtime/reactive/stream.h"

namespace mix {

// Skips a value equal to the one passed on before it.
template <class T>
Stream<T> Stream<T>::distinct() const {
  auto up = *this;
  return Stream([up](Observer<T> down) {
    auto last = std::make_shared<std::optional<T>>();
    auto sink = detail::share(std::move(down));
    return up.subscribe({[last, sink](const T& v) {
                           if (*last && **last == v) return;
                           *last = v;
                           sink->data(v);
                         },
                         sink->onError, sink->onDone});
  });
}

}  // namespace mix
