#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "runtime/scheduling/scheduler.h"

namespace mix {

// An event loop on real time, without Qt (the simulator's, and tests'): run() carries out
// posted tasks in order and timers when they fall due, until quit(). While
// descriptors are watched it waits in poll() on them and on an event counter
// that every post rings, else on a condition variable.
class LoopScheduler : public Scheduler {
public:
  LoopScheduler();
  ~LoopScheduler() override;

  void post(InlineTask task) override;
  TimerId startTimer(Duration delay, Task task) override;
  void cancelTimer(TimerId id) override;
  Duration now() const override;
  std::unique_ptr<ReadableWatch> watchReadable(int fd, std::function<void()> onReadable) override;

  // On the thread that owns the loop; returns the code given to quit().
  int run();
  // From any thread.
  void quit(int code = 0);

protected:
  void microtaskQueued() override;

private:
  // A post is a timer due at once.
  TimerId queueAt(Duration delay, InlineTask task);
  using Clock = std::chrono::steady_clock;
  class PolledWatch;
  // Waits, unlocked, until a watched descriptor is readable, a post rings
  // or `until` (none: no timer waits); runs the readable ones' callbacks.
  void pollWatches(std::unique_lock<std::mutex>& lock, std::optional<Clock::time_point> until);

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  Clock::time_point epoch_;
  TimerId nextId_ = 1;
  // Key: (due time, sequence); a post is a timer due at once, so posts and
  // timers due together run in the order they were made.
  std::map<std::pair<Duration, TimerId>, InlineTask> queue_;
  std::map<TimerId, Duration> dueOf_;
  // The loop's own, as the watches are made and destroyed.
  std::vector<PolledWatch*> watches_;
  // Rung by a post while the loop waits in poll().
  int counterFd_ = -1;
  bool polling_ = false;
  bool quit_ = false;
  int code_ = 0;
};

}  // namespace mix
