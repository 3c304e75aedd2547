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
    return up.subscribe({[last, down](const T& v) {
                           if (*last && **last == v) return;
                           *last = v;
                           down.data(v);
                         },
                         down.onError, down.onDone});
  });
}

}  // namespace mix
