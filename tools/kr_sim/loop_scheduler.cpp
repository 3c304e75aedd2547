/*
 * Runs tasks one after another on the thread that calls run, in order of due time, while other
 * threads may post, cancel or quit under the one mutex.
 */
#include "tools/kr_sim/loop_scheduler.h"

namespace mix {

LoopScheduler::LoopScheduler() : epoch_(Clock::now()) {}

void LoopScheduler::post(Task task) { startTimer(Duration(0), std::move(task)); }

Scheduler::TimerId LoopScheduler::startTimer(Duration delay, Task task) {
  std::lock_guard lock(mutex_);
  TimerId id = nextId_++;
  Duration due = std::chrono::duration_cast<Duration>(Clock::now() - epoch_) + std::max(delay, Duration(0));
  // The id breaks ties, so tasks with the same due time run in the order they were added.
  queue_.emplace(std::make_pair(due, id), std::move(task));
  dueOf_.emplace(id, due);
  wake_.notify_one();
  return id;
}

void LoopScheduler::cancelTimer(TimerId id) {
  std::lock_guard lock(mutex_);
  auto due = dueOf_.find(id);
  if (due == dueOf_.end()) return;
  queue_.erase({due->second, id});
  dueOf_.erase(due);
}

Duration LoopScheduler::now() const { return std::chrono::duration_cast<Duration>(Clock::now() - epoch_); }

int LoopScheduler::run() {
  std::unique_lock lock(mutex_);
  while (!quit_) {
    if (queue_.empty()) {
      wake_.wait(lock);
      continue;
    }
    auto first = queue_.begin();
    auto dueAt = epoch_ + first->first.first;
    if (Clock::now() < dueAt) {
      wake_.wait_until(lock, dueAt);
      continue;
    }
    Task task = std::move(first->second);
    dueOf_.erase(first->first.second);
    queue_.erase(first);
    // The task runs unlocked, because it may itself post, cancel or quit, and each of these takes
    // the mutex.
    lock.unlock();
    task();
    lock.lock();
  }
  return code_;
}

void LoopScheduler::quit(int code) {
  std::lock_guard lock(mutex_);
  // The first quit decides the exit code.
  if (!quit_) code_ = code;
  quit_ = true;
  wake_.notify_one();
}

}  // namespace mix
