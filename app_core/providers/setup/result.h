#pragma once

#include <utility>
#include <variant>

#include "runtime/error.h"

namespace mix {

// A value or the error that took its place: what the setup operations hand
// back instead of throwing, so that every caller (menu, command line, bus)
// has to look at the outcome and can show its one line.
template <class T>
class Result {
public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Only on a result that is ok / that failed.
  const T& value() const& { return std::get<0>(state_); }
  T& value() & { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const Error& error() const { return std::get<1>(state_); }

private:
  std::variant<T, Error> state_;
};

}  // namespace mix
