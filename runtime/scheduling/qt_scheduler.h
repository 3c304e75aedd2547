#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <memory>
#include <mutex>

#include "runtime/scheduling/scheduler.h"
#include "runtime/scheduling/timer_queue.h"

namespace mix {

// The program's scheduler: tasks and timers of the Qt event loop of the
// thread that created it.
//
// Each posted task waits in a ring of its own and is run by one Qt event
// whose storage comes from a fixed block, so a post allocates nothing (a
// queued invocation of Qt's would allocate its call and its event).
//
// Its timers wait in a queue that keeps its room (TimerQueue) and share one
// wake-up armed for the earliest of them, so starting and cancelling one (a
// watchdog restarted by every peak message, say) costs no timer object of
// Qt's and, once the queue has grown, no allocation. The wake-up is a timer
// file of the kernel's, watched by a socket notifier and re-armed in place,
// since each start of a Qt timer allocates its record in the event
// dispatcher; where there is none, a QTimer stands in.
//
// Its wake-ups (makeWake) are each an event counter of the kernel's,
// watched by a socket notifier: a ring is one write, from any thread,
// without a lock or an allocation.
class QtScheduler : public QObject, public Scheduler {
  Q_OBJECT
public:
  explicit QtScheduler(QObject* parent = nullptr);
  ~QtScheduler() override;

  void post(InlineTask task) override;
  TimerId startTimer(Duration delay, Task task) override;
  void cancelTimer(TimerId id) override;
  Duration now() const override;
  std::unique_ptr<LoopWake> makeWake(std::function<void()> onWake) override;
  // A socket notifier on the descriptor.
  std::unique_ptr<ReadableWatch> watchReadable(int fd, std::function<void()> onReadable) override;

protected:
  void microtaskQueued() override;
  bool event(QEvent* event) override;

private:
  class CounterWake;
  class NotifierWatch;

  // While one of its tasks runs, with the microtasks around it: the event
  // loop level it runs at.
  class RunningTask {
  public:
    explicit RunningTask(QtScheduler& scheduler);
    ~RunningTask();

  private:
    QtScheduler& scheduler_;
    int outer_;
  };

  // Runs one task of the loop's, posted, timed or woken, with the
  // microtasks before and after it.
  template <typename F>
  void runTask(F&& task) {
    const RunningTask running(*this);
    runMicrotasks();
    task();
    runMicrotasks();
  }
  void runPosted();
  void fireDue();
  void arm();
  // Wakes the loop `after` from now, in place of an earlier arming.
  void wakeAfter(std::chrono::nanoseconds after);
  void stopWaking();

  // One task per event posted to this object, oldest first.
  std::mutex postedMutex_;
  InlineTaskRing posted_;
  QElapsedTimer clock_;
  TimerQueue timers_;
  // The timer file and its notifier; without one, the QTimer.
  int wakeFd_ = -1;
  std::unique_ptr<QSocketNotifier> wakeNotifier_;
  QTimer wake_;
  Duration armedFor_{-1};  // not armed
  int runningAt_ = -1;  // no task of ours is running
};

}  // namespace mix
