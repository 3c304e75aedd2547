#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "runtime/error.h"
#include "runtime/reactive/future.h"

namespace mix::test {

// What a future delivered, once it has.
template <class T>
struct Outcome {
  std::optional<T> value;
  std::optional<Error> error;
  bool done() const { return value || error; }
};

// Listens to `future` (its one listener) and keeps what it delivers.
template <class T>
std::shared_ptr<Outcome<T>> watch(Future<T> future) {
  auto outcome = std::make_shared<Outcome<T>>();
  future.then([outcome](T v) { outcome->value = std::move(v); }, [outcome](Error e) { outcome->error = std::move(e); });
  return outcome;
}

}  // namespace mix::test
