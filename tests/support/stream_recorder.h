/*
 * Subscribes on construction and keeps each value and error twice, typed and as text, so that a
 * test can check contents as well as the order across values, errors and the end.
 */
#pragma once

#include <string>
#include <vector>

#include "runtime/reactive/stream.h"

namespace mix::test {

// Records what a stream delivers, as text events in order:
// "v:<value>", "e:<message>", "done".
template <class T>
class StreamRecorder {
public:
  explicit StreamRecorder(const Stream<T>& stream, bool cancelOnError = false)
      : sub_(stream.listen([this](const T& v) { values.push_back(v); events.push_back("v:" + str(v)); },
                           [this](const Error& e) { errors.push_back(e); events.push_back("e:" + e.message); },
                           [this] { ++doneCount; events.push_back("done"); }, cancelOnError)) {}

  void cancel() { sub_.cancel(); }

  std::vector<T> values;
  std::vector<Error> errors;
  std::vector<std::string> events;
  int doneCount = 0;

private:
  template <class U>
  static std::string str(const U& v) {
    if constexpr (std::is_same_v<U, std::string>) return v;
    else if constexpr (std::is_same_v<U, bool>) return v ? "true" : "false";
    else if constexpr (std::is_arithmetic_v<U>) return std::to_string(v);
    else return "?";
  }
  // Declared last: the vectors exist before listen() can deliver anything, and the subscription is
  // destroyed before them.
  Subscription sub_;
};

}  // namespace mix::test
