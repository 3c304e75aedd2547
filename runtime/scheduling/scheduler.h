#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "runtime/scheduling/inline_task.h"

namespace mix {

// A first-in-first-out queue of tasks in a ring that grows when full and
// never shrinks: once it has grown to the most that wait at a time, adding
// and taking allocate nothing. Not synchronised.
class InlineTaskRing {
public:
  bool empty() const { return count_ == 0; }
  void push(InlineTask task);
  // The oldest; the ring must not be empty.
  InlineTask pop();

private:
  std::vector<InlineTask> slots_;
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};

using Duration = std::chrono::milliseconds;

// A wake-up of the event loop that any thread may ring, without a lock or
// an allocation where the scheduler offers one (the program's does): safe
// from a realtime thread, and from a callback that is called like a signal
// handler. Made by the scheduler on its loop (Scheduler::makeWake); each
// ring runs the loop-side callback as a task of the loop, and rings that
// come before that run are one run. Only the first ring since the last run
// touches the kernel. Destroyed on the loop; no callback runs once the
// destructor has returned, and no ring may race with it.
class LoopWake {
public:
  virtual ~LoopWake() = default;
  LoopWake(const LoopWake&) = delete;
  LoopWake& operator=(const LoopWake&) = delete;

  // Any thread.
  void ring() noexcept {
    if (!rung_.exchange(true, std::memory_order_seq_cst)) signal();
  }

protected:
  LoopWake() = default;
  // On the loop, before the callback: rings from now on are a run of their
  // own. What was written before a ring that found the flag still set is
  // seen by the callback that follows.
  void clearRung() noexcept { rung_.store(false, std::memory_order_seq_cst); }
  // Wakes the loop; the first ring since the last run.
  virtual void signal() noexcept = 0;

private:
  std::atomic<bool> rung_{false};
};

// A file descriptor watched by the event loop (a socket): while the watch
// lives, each time the descriptor has something to read, the callback runs
// as a task of the loop; it reads what is there, without blocking, until
// the descriptor would block (else it is called again). Made by the
// scheduler on its loop (Scheduler::watchReadable) and destroyed there; no
// callback runs once the destructor has returned. The descriptor stays its
// owner's and outlives the watch.
class ReadableWatch {
public:
  virtual ~ReadableWatch() = default;
  ReadableWatch(const ReadableWatch&) = delete;
  ReadableWatch& operator=(const ReadableWatch&) = delete;

protected:
  ReadableWatch() = default;
};

class Scheduler;

// The way onto an event loop for threads that may outlive it (a MIDI
// service's receive or notification thread, which the process never
// stops): a post goes to the loop while it is there and does nothing once
// it has gone. The loop's scheduler closes its own (Scheduler::mailbox())
// first thing as it goes; closing waits for a post in progress.
class LoopMailbox {
public:
  explicit LoopMailbox(Scheduler& loop) : loop_(&loop) {}
  LoopMailbox(const LoopMailbox&) = delete;
  LoopMailbox& operator=(const LoopMailbox&) = delete;

  // Any thread. Whether the loop took the task.
  bool post(InlineTask task);
  void close();

private:
  std::mutex mutex_;
  Scheduler* loop_;
};

// The one interface for everything that waits. The app library runs all of
// its work as tasks of one event loop; a Qt-backed scheduler drives the
// program and a virtual-time scheduler drives the tests.
class Scheduler {
public:
  using Task = InlineTask;
  using TimerId = std::uint64_t;

  Scheduler() = default;
  virtual ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // Runs the task on the event loop after every task posted before it.
  // Safe to call from any thread; the order of posts is kept. A task of up
  // to InlineTask::capacity bytes is kept inside the queue.
  virtual void post(InlineTask task) = 0;

  // Runs the task once after the delay, unless it is cancelled first.
  // Called on the event loop only. Never returns 0. A task of up to
  // InlineTask::capacity bytes is kept inside the scheduler's timer.
  virtual TimerId startTimer(Duration delay, Task task) = 0;

  // Cancelling a timer that already ran or was cancelled does nothing.
  virtual void cancelTimer(TimerId id) = 0;

  // Time since the scheduler's own epoch.
  virtual Duration now() const = 0;

  // A wake-up whose rings run `onWake` on this loop. Event loop only. This
  // one posts a task on the first ring and so takes the scheduler's lock
  // (tests, tools); the program's scheduler rings without one.
  virtual std::unique_ptr<LoopWake> makeWake(std::function<void()> onWake);

  // Runs `onReadable` on this loop whenever `fd` has something to read, for
  // as long as the watch lives. Event loop only.
  virtual std::unique_ptr<ReadableWatch> watchReadable(int fd, std::function<void()> onReadable) = 0;

  // Runs the task before the next task or timer of the loop: how futures and
  // streams hand on their results, so that a chain of them completes before
  // the next message from a plug-in is handled. Event loop only.
  // A microtask of up to InlineTask::capacity bytes costs no allocation.
  void postMicrotask(InlineTask task);

  // Runs the microtasks queued so far and those they queue. Implementations
  // call this before and after each task they run; a task that hands on
  // several messages calls it between them, so that each is handled as if
  // it had a task of its own. Event loop only.
  void runMicrotasks();

  // This loop's mailbox, for a thread that may post after the loop is
  // gone: keep it, never the scheduler. Any thread.
  const std::shared_ptr<LoopMailbox>& mailbox() const { return mailbox_; }

  // The scheduler of this process's event loop. Installed once at start-up
  // (or by each test); using it before that, or after it has gone, is a
  // programming error.
  static Scheduler& current();
  // The same, or null before one is installed.
  static Scheduler* currentIfAny();
  static void setCurrent(Scheduler* scheduler);

protected:
  // A microtask was queued while none was waiting.
  virtual void microtaskQueued() {}
  // What a scheduler does first as it goes, while its post() still works:
  // closes the mailbox, so that no other thread posts any more, and stops
  // being the current scheduler. Each implementation calls it first in its
  // destructor; again it does nothing.
  void retire();

private:
  std::mutex microtaskMutex_;
  InlineTaskRing microtasks_;
  const std::shared_ptr<LoopMailbox> mailbox_ = std::make_shared<LoopMailbox>(*this);
};

// A one-shot timer that cancels itself when it goes away.
class Timer {
public:
  Timer() = default;
  // On the current scheduler.
  Timer(Duration delay, Scheduler::Task task);
  Timer(Scheduler& scheduler, Duration delay, Scheduler::Task task);
  Timer(Timer&& other) noexcept;
  Timer& operator=(Timer&& other) noexcept;
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  ~Timer();

  void cancel();
  bool pending() const { return id_ != 0; }

private:
  Scheduler* scheduler_ = nullptr;
  Scheduler::TimerId id_ = 0;
};

// Installs a scheduler as the current one for a scope (tests, tools).
class SchedulerScope {
public:
  explicit SchedulerScope(Scheduler& scheduler);
  ~SchedulerScope();
  SchedulerScope(const SchedulerScope&) = delete;
  SchedulerScope& operator=(const SchedulerScope&) = delete;

private:
  Scheduler* previous_;
};

}  // namespace mix
