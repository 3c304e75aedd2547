#pragma once

#include <map>
#include <vector>
#include <mutex>
#include <utility>

#include "runtime/scheduling/scheduler.h"

namespace mix {

// Virtual time for tests: nothing runs until the test advances the clock.
// Tasks run in time order and, at equal times, in the order they were
// posted or started; microtasks run before the next task. Installs itself as the current scheduler while alive.
class VirtualScheduler : public Scheduler {
public:
  VirtualScheduler();
  ~VirtualScheduler() override;

  void post(InlineTask task) override;
  TimerId startTimer(Duration delay, Task task) override;
  void cancelTimer(TimerId id) override;
  Duration now() const override;
  // Looked at without waiting whenever no task is due: a test's socket is
  // read as soon as the loop is idle.
  std::unique_ptr<ReadableWatch> watchReadable(int fd, std::function<void()> onReadable) override;

  // Runs every task and microtask that is due now, including those that they
  // post.
  void runUntilIdle();
  // Moves the clock forward by `d`, running each task at its due time.
  void advanceBy(Duration d);
  // Number of tasks and timers waiting, due or not.
  std::size_t pendingCount() const;

private:
  // A post is a timer due at once.
  TimerId queueAt(Duration delay, InlineTask task);
  bool runNextDueBy(Duration limit);
  // Runs the callback of each watched descriptor that has something to
  // read; whether any had.
  bool runReadable();
  class PolledWatch;

  mutable std::mutex mutex_;
  Duration now_{0};
  TimerId nextId_ = 1;
  // Key: (due time, sequence); the sequence doubles as the timer id.
  std::map<std::pair<Duration, TimerId>, InlineTask> queue_;
  std::map<TimerId, Duration> dueOf_;
  // Loop only, as the watches are made and destroyed.
  std::vector<PolledWatch*> watches_;
  SchedulerScope scope_;
};

}  // namespace mix
