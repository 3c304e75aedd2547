#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "runtime/reactive/stream.h"

namespace mix {

// Ticks 1, 2, 3, ... every `period`, the first one `period` after the listen.
// The listener is kept in the listen's state, so a tick copies none of it:
// each timer holds the state alone.
inline Stream<std::int64_t> periodic(Duration period) {
  return Stream<std::int64_t>([period](Observer<std::int64_t> down) {
    struct State : detail::OperatorState<State> {
      Observer<std::int64_t> down;
      Duration period{0};
      Timer timer;
      std::int64_t count = 0;

      void schedule() {
        timer = Timer(period, guard([](State& due) {
          due.schedule();
          due.down.data(++due.count);
        }));
      }
    };
    auto st = std::make_shared<State>();
    st->down = std::move(down);
    st->period = period;
    st->schedule();
    return st->subscription([](State& s) { s.timer.cancel(); });
  });
}

}  // namespace mix
