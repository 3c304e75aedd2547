/*
 * Polls a condition against the steady clock while driving the current virtual loop, and reads
 * from the environment whether a missing server is fatal.
 */
#include "support/real_server_wait.h"

#include <cstdlib>
#include <string_view>
#include <thread>

#include "runtime/scheduling/virtual_scheduler.h"

namespace mix::test {

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
  auto until = std::chrono::steady_clock::now() + deadline;
  auto* loop = dynamic_cast<VirtualScheduler*>(Scheduler::currentIfAny());
  while (true) {
    if (loop) loop->runUntilIdle();
    if (done()) break;
    // Checked after done, so even a zero deadline gets one poll.
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

bool serverRequired() {
  const char* ci = std::getenv("CI");
  return ci && std::string_view(ci) == "true";
}

}  // namespace mix::test
