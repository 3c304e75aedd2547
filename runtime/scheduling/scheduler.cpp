#include "runtime/scheduling/scheduler.h"

#include <atomic>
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

void Scheduler::postMicrotask(Task task) {
  bool first;
  {
    std::lock_guard lock(microtaskMutex_);
    first = microtasks_.empty();
    microtasks_.push_back(std::move(task));
  }
  if (first) microtaskQueued();
}

void Scheduler::runMicrotasks() {
  while (true) {
    Task task;
    {
      std::lock_guard lock(microtaskMutex_);
      if (microtasks_.empty()) return;
      task = std::move(microtasks_.front());
      microtasks_.pop_front();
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
