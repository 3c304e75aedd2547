#pragma once

#include <chrono>
#include <functional>

namespace mix::test {

// Polls `done` until it holds or the deadline passes; for waits on a real
// MIDI service, whose threads run on their own. Between polls it runs what
// is due on the current virtual loop, if there is one: a service may hand
// what it receives on as tasks of that loop (JACK does), as the program's
// loop would run them. Call it on the loop's thread.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds deadline = std::chrono::seconds(5));

// Whether a test whose real server cannot start must fail instead of being
// skipped: on a CI run (CI=true) a missing server is a broken machine.
bool serverRequired();

}  // namespace mix::test
