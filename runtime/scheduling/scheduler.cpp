/*
 * Holds what schedulers have in common: the current one, the mailbox, the microtask queue and the
 * fallback wake-up, along with the Timer and SchedulerScope guards. A ring of the fallback goes
 * through the mailbox to the loop's post(), and is dropped once retire() has closed the mailbox.
 * Microtasks wait in a ring buffer until the loop calls runMicrotasks() around its tasks.
 */
#include "runtime/scheduling/scheduler.h"

#include <atomic>
#include <algorithm>
#include <cassert>

namespace mix {

namespace {
std::atomic<Scheduler*> currentScheduler{nullptr};

// A ring posts one task; the wake going away leaves a posted task nothing
// to do, and so does the loop's (a ring then posts nothing). The task and
// the destructor both run on the loop.
class PostedWake : public LoopWake {
public:
  PostedWake(Scheduler& loop, std::function<void()> onWake)
      : loop_(loop.mailbox()), state_(std::make_shared<State>(State{this, std::move(onWake)})) {}
  ~PostedWake() override { state_->wake = nullptr; }

private:
  struct State {
    PostedWake* wake;
    std::function<void()> onWake;
  };

  void signal() noexcept override {
    // The task shares the state, not the wake, so it can outlive the wake and find the pointer
    // null. It also keeps onWake alive if the callback destroys the wake.
    loop_->post([state = state_] {
      if (!state->wake) return;
      state->wake->clearRung();
      state->onWake();
    });
  }

  const std::shared_ptr<LoopMailbox> loop_;
  const std::shared_ptr<State> state_;
};

}  // namespace

bool LoopMailbox::post(InlineTask task) {
  // Held during the loop's post() too, which is what makes close() wait for it.
  std::lock_guard lock(mutex_);
  if (!loop_) return false;
  loop_->post(std::move(task));
  return true;
}

void LoopMailbox::close() {
  std::lock_guard lock(mutex_);
  loop_ = nullptr;
}

Scheduler::~Scheduler() { retire(); }

void Scheduler::retire() {
  mailbox_->close();
  Scheduler* self = this;
  // Clears the pointer only if it is this scheduler's; another one installed since stays current.
  currentScheduler.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

std::unique_ptr<LoopWake> Scheduler::makeWake(std::function<void()> onWake) {
  return std::make_unique<PostedWake>(*this, std::move(onWake));
}

Scheduler& Scheduler::current() {
  Scheduler* s = currentScheduler.load(std::memory_order_acquire);
  assert(s && "no scheduler installed");
  return *s;
}

Scheduler* Scheduler::currentIfAny() { return currentScheduler.load(std::memory_order_acquire); }

void Scheduler::setCurrent(Scheduler* scheduler) {
  currentScheduler.store(scheduler, std::memory_order_release);
}

void InlineTaskRing::push(InlineTask task) {
  if (count_ == slots_.size()) {
    // An empty ring starts at 16 slots, which also keeps the modulo below from dividing by 0.
    // Growing puts the oldest task at slot 0: a full 16 with head_ at 3 is moved in the order 3 to
    // 15, then 0 to 2.
    std::vector<InlineTask> larger(std::max<std::size_t>(16, 2 * slots_.size()));
    for (std::size_t i = 0; i < count_; ++i) larger[i] = std::move(slots_[(head_ + i) % slots_.size()]);
    slots_ = std::move(larger);
    head_ = 0;
  }
  slots_[(head_ + count_) % slots_.size()] = std::move(task);
  ++count_;
}

InlineTask InlineTaskRing::pop() {
  InlineTask task = std::move(slots_[head_]);
  head_ = (head_ + 1) % slots_.size();
  --count_;
  return task;
}

void Scheduler::postMicrotask(InlineTask task) {
  bool first;
  {
    std::lock_guard lock(microtaskMutex_);
    // Only the step from empty to waiting calls the hook, as one turn of the loop runs all that
    // have gathered by then.
    first = microtasks_.empty();
    microtasks_.push(std::move(task));
  }
  if (first) microtaskQueued();
}

void Scheduler::runMicrotasks() {
  while (true) {
    InlineTask task;
    {
      std::lock_guard lock(microtaskMutex_);
      if (microtasks_.empty()) return;
      task = microtasks_.pop();
    }
    // Run unlocked, so that it may queue more. If A queues C while B waits, the order is A, B, C,
    // all before this returns.
    task();
  }
}

Timer::Timer(Duration delay, Scheduler::Task task) : Timer(Scheduler::current(), delay, std::move(task)) {}

Timer::Timer(Scheduler& scheduler, Duration delay, Scheduler::Task task) : scheduler_(&scheduler) {
  id_ = scheduler_->startTimer(delay, std::move(task));
}

Timer::Timer(Timer&& other) noexcept : scheduler_(other.scheduler_), id_(other.id_) {
  // Otherwise the destructor of the moved-from timer would cancel the one handed over.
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

// Scopes nest and must end in reverse order, each putting back the scheduler it found.
SchedulerScope::~SchedulerScope() { Scheduler::setCurrent(previous_); }

}  // namespace mix
