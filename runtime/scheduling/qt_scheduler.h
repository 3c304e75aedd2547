#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "runtime/scheduling/scheduler.h"

namespace mix {

// The program's scheduler: tasks and timers of the Qt event loop of the
// thread that created it.
//
// Each posted task waits in a ring of its own and is run by one Qt event
// whose storage comes from a fixed block, so a post allocates nothing (a
// queued invocation of Qt's would allocate its call and its event).
//
// Its timers share one QTimer armed for the earliest of them, so starting and
// cancelling one (a watchdog restarted by every peak message, say) costs a
// map entry rather than a timer object of Qt's.
class QtScheduler : public QObject, public Scheduler {
  Q_OBJECT
public:
  explicit QtScheduler(QObject* parent = nullptr);
  ~QtScheduler() override;

  void post(InlineTask task) override;
  TimerId startTimer(Duration delay, Task task) override;
  void cancelTimer(TimerId id) override;
  Duration now() const override;

protected:
  void microtaskQueued() override;
  bool event(QEvent* event) override;

private:
  using Key = std::pair<Duration, TimerId>;  // due time, then start order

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

  void runPosted();
  void fireDue();
  void arm();

  // One task per event posted to this object, oldest first.
  std::mutex postedMutex_;
  InlineTaskRing posted_;
  QElapsedTimer clock_;
  TimerId nextId_ = 1;
  std::map<Key, Task> timers_;
  std::unordered_map<TimerId, Duration> dueOf_;
  QTimer wake_;
  Duration armedFor_{-1};
  int runningAt_ = -1;  // no task of ours is running
};

}  // namespace mix
