#include "runtime/scheduling/virtual_scheduler.h"

#include <poll.h>

#include <algorithm>

namespace mix {

VirtualScheduler::VirtualScheduler() : scope_(*this) {}

VirtualScheduler::~VirtualScheduler() {
  // No other thread posts from here on.
  retire();
  // Pending microtasks are dropped with the loop, like every other task.
  // Tasks may own objects whose destructors cancel timers here; take them
  // out first so that cancelling never touches a map being destroyed.
  std::map<std::pair<Duration, TimerId>, InlineTask> drained;
  {
    std::lock_guard lock(mutex_);
    drained.swap(queue_);
    dueOf_.clear();
  }
  drained.clear();
}

void VirtualScheduler::post(InlineTask task) { queueAt(Duration{0}, std::move(task)); }

Scheduler::TimerId VirtualScheduler::startTimer(Duration delay, Task task) { return queueAt(delay, std::move(task)); }

Scheduler::TimerId VirtualScheduler::queueAt(Duration delay, InlineTask task) {
  std::lock_guard lock(mutex_);
  TimerId id = nextId_++;
  Duration due = now_ + (delay.count() > 0 ? delay : Duration{0});
  queue_.emplace(std::make_pair(due, id), std::move(task));
  dueOf_.emplace(id, due);
  return id;
}

void VirtualScheduler::cancelTimer(TimerId id) {
  InlineTask dropped;
  {
    std::lock_guard lock(mutex_);
    auto it = dueOf_.find(id);
    if (it == dueOf_.end()) return;
    auto q = queue_.find({it->second, id});
    if (q != queue_.end()) {
      dropped = std::move(q->second);
      queue_.erase(q);
    }
    dueOf_.erase(it);
  }
  // `dropped` is destroyed outside the lock: its captures may cancel timers.
}

Duration VirtualScheduler::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

bool VirtualScheduler::runNextDueBy(Duration limit) {
  runMicrotasks();
  InlineTask task;
  {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return false;
    auto it = queue_.begin();
    if (it->first.first > limit) return false;
    if (it->first.first > now_) now_ = it->first.first;
    task = std::move(it->second);
    dueOf_.erase(it->first.second);
    queue_.erase(it);
  }
  task();
  runMicrotasks();
  return true;
}

class VirtualScheduler::PolledWatch : public ReadableWatch {
public:
  PolledWatch(VirtualScheduler& scheduler, int watched, std::function<void()> callback)
      : scheduler_(scheduler), fd(watched), onReadable(std::move(callback)) {
    scheduler_.watches_.push_back(this);
  }
  ~PolledWatch() override { std::erase(scheduler_.watches_, this); }

  VirtualScheduler& scheduler_;
  const int fd;
  std::function<void()> onReadable;
};

std::unique_ptr<ReadableWatch> VirtualScheduler::watchReadable(int fd, std::function<void()> onReadable) {
  return std::make_unique<PolledWatch>(*this, fd, std::move(onReadable));
}

bool VirtualScheduler::runReadable() {
  bool any = false;
  // A callback may end any watch, its own too: each is looked up again.
  const std::vector<PolledWatch*> watched = watches_;
  for (PolledWatch* w : watched) {
    if (std::find(watches_.begin(), watches_.end(), w) == watches_.end()) continue;
    pollfd p{w->fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0 || !(p.revents & (POLLIN | POLLERR | POLLHUP))) continue;
    any = true;
    runMicrotasks();
    const std::function<void()> callback = w->onReadable;
    callback();
    runMicrotasks();
  }
  return any;
}

void VirtualScheduler::runUntilIdle() {
  while (runNextDueBy(now()) || runReadable()) {
  }
}

void VirtualScheduler::advanceBy(Duration d) {
  Duration target = now() + d;
  while (runNextDueBy(target) || runReadable()) {
  }
  std::lock_guard lock(mutex_);
  now_ = target;
}

std::size_t VirtualScheduler::pendingCount() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

}  // namespace mix
