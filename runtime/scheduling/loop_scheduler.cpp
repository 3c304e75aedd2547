/*
 * Runs tasks, timers and descriptor callbacks one at a time on the thread inside run(). Posts and
 * timers share one queue ordered by due time and id; run() waits until the first entry is due, on
 * the condition variable or, while there are watches, in poll(). Adding an entry or quitting
 * notifies the variable and, if polling_ is set, also writes the event counter, so that either
 * wait ends. The mutex is released around tasks and callbacks, as they may post, start timers or
 * end watches, which lock it again.
 */
#include "runtime/scheduling/loop_scheduler.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace mix {

// Registered for as long as it lives: watches_ holds plain pointers, so the destructor must take
// this one out.
class LoopScheduler::PolledWatch : public ReadableWatch {
public:
  PolledWatch(LoopScheduler& scheduler, int watched, std::function<void()> callback)
      : scheduler_(scheduler), fd(watched), onReadable(std::move(callback)) {
    std::lock_guard lock(scheduler_.mutex_);
    scheduler_.watches_.push_back(this);
  }
  ~PolledWatch() override {
    std::lock_guard lock(scheduler_.mutex_);
    std::erase(scheduler_.watches_, this);
  }

  LoopScheduler& scheduler_;
  const int fd;
  std::function<void()> onReadable;
};

LoopScheduler::LoopScheduler() : epoch_(Clock::now()), counterFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

std::unique_ptr<ReadableWatch> LoopScheduler::watchReadable(int fd, std::function<void()> onReadable) {
  return std::make_unique<PolledWatch>(*this, fd, std::move(onReadable));
}

void LoopScheduler::pollWatches(std::unique_lock<std::mutex>& lock, std::optional<Clock::time_point> until) {
  std::vector<pollfd> fds;
  fds.push_back({counterFd_, POLLIN, 0});
  for (const PolledWatch* w : watches_) fds.push_back({w->fd, POLLIN, 0});
  int timeout = -1;
  if (until) {
    // Rounded up: with 0.3 ms left, 0 would make run() spin until the due time, while 1 sleeps
    // past it. A time already past gives 0, a look without waiting.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - Clock::now());
    timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
  }
  // Set before the mutex is released: a post that comes before poll() has started then still
  // writes the counter, and poll() returns at once.
  polling_ = true;
  lock.unlock();
  while (::poll(fds.data(), fds.size(), timeout) < 0 && errno == EINTR) {
  }
  std::uint64_t rings;
  while (::read(counterFd_, &rings, sizeof rings) < 0 && errno == EINTR) {
  }
  lock.lock();
  polling_ = false;
  // A callback may end any watch, its own too: each is looked up again.
  for (std::size_t i = 1; i < fds.size(); ++i) {
    if (!(fds[i].revents & (POLLIN | POLLERR | POLLHUP))) continue;
    const auto it = std::find_if(watches_.begin(), watches_.end(), [&](const PolledWatch* w) { return w->fd == fds[i].fd; });
    if (it == watches_.end()) continue;
    // A copy, as the callback may destroy its own watch and the function with it.
    const std::function<void()> callback = (*it)->onReadable;
    lock.unlock();
    runMicrotasks();
    callback();
    runMicrotasks();
    lock.lock();
  }
}

void LoopScheduler::post(InlineTask task) { queueAt(Duration(0), std::move(task)); }

Scheduler::TimerId LoopScheduler::startTimer(Duration delay, Task task) { return queueAt(delay, std::move(task)); }

Scheduler::TimerId LoopScheduler::queueAt(Duration delay, InlineTask task) {
  std::lock_guard lock(mutex_);
  TimerId id = nextId_++;
  // A negative delay counts as 0. At 40 ms since the epoch, a delay of 100 gives the key (140, id)
  // and a post (40, id).
  Duration due = std::chrono::duration_cast<Duration>(Clock::now() - epoch_) + std::max(delay, Duration(0));
  queue_.emplace(std::make_pair(due, id), std::move(task));
  dueOf_.emplace(id, due);
  wake_.notify_one();
  if (polling_) {
    const std::uint64_t one = 1;
    while (::write(counterFd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
  }
  return id;
}

void LoopScheduler::cancelTimer(TimerId id) {
  InlineTask dropped;
  {
    std::lock_guard lock(mutex_);
    // The queue's key needs the due time too. run() removes the id before it runs the task, so a
    // timer cancelled from its own task is not found here.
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
    const bool watching = !watches_.empty() && counterFd_ >= 0;
    if (queue_.empty()) {
      if (watching) pollWatches(lock, std::nullopt);
      else wake_.wait(lock);
      // The wait may have ended for a quit, a new entry or no reason, so everything is checked
      // afresh.
      continue;
    }
    auto first = queue_.begin();
    auto dueAt = epoch_ + first->first.first;
    if (Clock::now() < dueAt) {
      if (watching) pollWatches(lock, dueAt);
      else wake_.wait_until(lock, dueAt);
      continue;
    }
    // Descriptors are looked at between tasks too, so that a stream of
    // posts does not starve them.
    if (watching) pollWatches(lock, Clock::now());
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
    // Only the swap is locked: a timer cancelled by a dying task locks the mutex again, then finds
    // dueOf_ empty and returns.
    std::lock_guard lock(mutex_);
    drained.swap(queue_);
    dueOf_.clear();
  }
  drained.clear();
  if (counterFd_ >= 0) ::close(counterFd_);
}

void LoopScheduler::quit(int code) {
  std::lock_guard lock(mutex_);
  // The first code stands: quit(3), then quit(0) before the loop ends, makes run() return 3.
  if (!quit_) code_ = code;
  quit_ = true;
  wake_.notify_one();
  if (polling_) {
    const std::uint64_t one = 1;
    while (::write(counterFd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
  }
}

}  // namespace mix
