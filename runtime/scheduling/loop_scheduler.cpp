#include "runtime/scheduling/loop_scheduler.h"

namespace mix {

LoopScheduler::LoopScheduler() : epoch_(Clock::now()) {}

void LoopScheduler::post(InlineTask task) { queueAt(Duration(0), std::move(task)); }

Scheduler::TimerId LoopScheduler::startTimer(Duration delay, Task task) { return queueAt(delay, std::move(task)); }

Scheduler::TimerId LoopScheduler::queueAt(Duration delay, InlineTask task) {
  std::lock_guard lock(mutex_);
  TimerId id = nextId_++;
  Duration due = std::chrono::duration_cast<Duration>(Clock::now() - epoch_) + std::max(delay, Duration(0));
  queue_.emplace(std::make_pair(due, id), std::move(task));
  dueOf_.emplace(id, due);
  wake_.notify_one();
  return id;
}

void LoopScheduler::cancelTimer(TimerId id) {
  InlineTask dropped;
  {
    std::lock_guard lock(mutex_);
    auto due = dueOf_.find(id);
    if (due == dueOf_.end()) return;
    auto it = queue_.find({due->second, id});
    if (it != queue_.end()) {
      dropped = std::move(it->second);
      queue_.erase(it);
    }
    dueOf_.erase(due);
  }
  // Destroyed outside the lock: its captures may cancel timers too.
}

Duration LoopScheduler::now() const { return std::chrono::duration_cast<Duration>(Clock::now() - epoch_); }

// A microtask queued outside a task of the loop wakes the loop for a turn.
void LoopScheduler::microtaskQueued() {
  post([] {});
}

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
    InlineTask task = std::move(first->second);
    dueOf_.erase(first->first.second);
    queue_.erase(first);
    lock.unlock();
    runMicrotasks();
    task();
    runMicrotasks();
    lock.lock();
  }
  // Ready for another run; a quit() before run() still ends that run at once.
  quit_ = false;
  return code_;
}

LoopScheduler::~LoopScheduler() {
  // No other thread posts from here on.
  retire();
  // Dropped tasks may own timers that cancel themselves here.
  std::map<std::pair<Duration, TimerId>, InlineTask> drained;
  {
    std::lock_guard lock(mutex_);
    drained.swap(queue_);
    dueOf_.clear();
  }
  drained.clear();
}

void LoopScheduler::quit(int code) {
  std::lock_guard lock(mutex_);
  if (!quit_) code_ = code;
  quit_ = true;
  wake_.notify_one();
}

}  // namespace mix
