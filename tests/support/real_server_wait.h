#pragma once

#include <chrono>
#include <functional>

namespace mix::test {

// Polls `done` until it holds or the deadline passes; for waits on a real
// MIDI service, whose threads run on their own.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds deadline = std::chrono::seconds(5));

// Whether a test whose real server cannot start must fail instead of being
// skipped: on a CI run (CI=true) a missing server is a broken machine.
bool serverRequired();

}  // namespace mix::test
