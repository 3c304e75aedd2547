/*
 * Counts upwards on a timer that sets up its successor each time it fires, until the listen is
 * cancelled.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "runtime/reactive/stream.h"

namespace mix {

// Ticks 1, 2, 3, ... every `period`, the first one `period` after the listen.
inline Stream<std::int64_t> periodic(Duration period) {
  return Stream<std::int64_t>([period](Observer<std::int64_t> down) {
    struct State : detail::OperatorState<State> {
      Timer timer;
      std::int64_t count = 0;
      std::function<void()> schedule;
    };
    auto st = std::make_shared<State>();
    auto sink = detail::share(std::move(down));
    // The state stores this function itself, so the guard's weak hold matters: a strong one would
    // keep the state alive for good.
    st->schedule = st->guard([sink, period](State& s) {
      s.timer = Timer(period, s.guard([sink](State& due) {
        // Set up before the send, so a listener that cancels during the tick also cancels the next
        // timer.
        due.schedule();
        sink->data(++due.count);
      }));
    });
    st->schedule();
    return st->subscription([](State& s) { s.timer.cancel(); });
  });
}

}  // namespace mix
