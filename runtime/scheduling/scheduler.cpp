#include "runtime/scheduling/scheduler.h"

#include <atomic>
#include <algorithm>
#include <cassert>

namespace mix {

namespace {
std::atomic<Scheduler*> currentScheduler{nullptr};
}

Scheduler& Scheduler::current() {
  Scheduler* s = currentScheduler.load(std::memory_order_acquire);
  assert(s && "no scheduler installed");
  return *s;
}

void Scheduler::setCurrent(Scheduler* scheduler) {
  currentScheduler.store(scheduler, std::memory_order_release);
}

void Scheduler::postMicrotask(InlineTask task) {
  bool first;
  {
    std::lock_guard lock(microtaskMutex_);
    first = microtaskCount_ == 0;
    if (microtaskCount_ == microtasks_.size()) {
      std::vector<InlineTask> larger(std::max<std::size_t>(16, 2 * microtasks_.size()));
      for (std::size_t i = 0; i < microtaskCount_; ++i) {
        larger[i] = std::move(microtasks_[(microtaskHead_ + i) % microtasks_.size()]);
      }
      microtasks_ = std::move(larger);
      microtaskHead_ = 0;
    }
    microtasks_[(microtaskHead_ + microtaskCount_) % microtasks_.size()] = std::move(task);
    ++microtaskCount_;
  }
  if (first) microtaskQueued();
}

void Scheduler::runMicrotasks() {
  while (true) {
    InlineTask task;
    {
      std::lock_guard lock(microtaskMutex_);
      if (microtaskCount_ == 0) return;
      task = std::move(microtasks_[microtaskHead_]);
      microtaskHead_ = (microtaskHead_ + 1) % microtasks_.size();
      --microtaskCount_;
    }
    task();
  }
}

Timer::Timer(Duration delay, Scheduler::Task task) : Timer(Scheduler::current(), delay, std::move(task)) {}

Timer::Timer(Scheduler& scheduler, Duration delay, Scheduler::Task task) : scheduler_(&scheduler) {
  id_ = scheduler_->startTimer(delay, std::move(task));
}

Timer::Timer(Timer&& other) noexcept : scheduler_(other.scheduler_), id_(other.id_) {
  other.id_ = 0;
}

Timer& Timer::operator=(Timer&& other) noexcept {
  if (this != &other) {
    cancel();
    scheduler_ = other.scheduler_;
    id_ = other.id_;
    other.id_ = 0;
  }
  return *this;
}

Timer::~Timer() { cancel(); }

void Timer::cancel() {
  if (id_ != 0 && scheduler_) scheduler_->cancelTimer(id_);
  id_ = 0;
}

SchedulerScope::SchedulerScope(Scheduler& scheduler) : previous_(currentScheduler.load()) {
  Scheduler::setCurrent(&scheduler);
}

SchedulerScope::~SchedulerScope() { Scheduler::setCurrent(previous_); }

}  // namespace mix
