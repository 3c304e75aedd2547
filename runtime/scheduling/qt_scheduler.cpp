#include "runtime/scheduling/qt_scheduler.h"

#include <QMetaObject>
#include <QThread>
#include <algorithm>
#include <vector>

namespace mix {

QtScheduler::QtScheduler(QObject* parent) : QObject(parent) {
  clock_.start();
  wake_.setSingleShot(true);
  wake_.setTimerType(Qt::PreciseTimer);
  connect(&wake_, &QTimer::timeout, this, [this] { fireDue(); });
}

QtScheduler::~QtScheduler() = default;

void QtScheduler::post(Task task) {
  // Queued invocations of one receiver keep their order, from any thread.
  QMetaObject::invokeMethod(
      this,
      [this, task = std::move(task)] {
        const RunningTask running(*this);
        runMicrotasks();
        task();
        runMicrotasks();
      },
      Qt::QueuedConnection);
}

Scheduler::TimerId QtScheduler::startTimer(Duration delay, Task task) {
  const TimerId id = nextId_++;
  const Duration due = now() + std::max(delay, Duration(0));
  timers_.emplace(Key{due, id}, std::move(task));
  dueOf_.emplace(id, due);
  arm();
  return id;
}

void QtScheduler::cancelTimer(TimerId id) {
  auto it = dueOf_.find(id);
  if (it == dueOf_.end()) return;
  timers_.erase(Key{it->second, id});
  dueOf_.erase(it);
  // The shared timer may stay armed for it; it then finds nothing due and
  // arms itself for the next one.
}

// Runs the timers that are due now, in the order of their due times and, at
// equal times, of their starts. Timers they start wait for a later turn of
// the loop, as Qt's own would.
void QtScheduler::fireDue() {
  armedFor_ = Duration(-1);
  const Duration t = now();
  std::vector<TimerId> due;
  for (auto it = timers_.begin(); it != timers_.end() && it->first.first <= t; ++it) due.push_back(it->first.second);
  for (TimerId id : due) {
    auto at = dueOf_.find(id);
    if (at == dueOf_.end()) continue;  // cancelled by one that ran before it
    auto entry = timers_.find(Key{at->second, id});
    Task task = std::move(entry->second);
    timers_.erase(entry);
    dueOf_.erase(at);
    const RunningTask running(*this);
    runMicrotasks();
    task();
    runMicrotasks();
  }
  arm();
}

void QtScheduler::arm() {
  if (timers_.empty()) {
    wake_.stop();
    armedFor_ = Duration(-1);
    return;
  }
  const Duration next = timers_.begin()->first.first;
  if (wake_.isActive() && armedFor_ <= next) return;
  armedFor_ = next;
  wake_.start(static_cast<int>(std::max<Duration::rep>(0, (next - now()).count())));
}

QtScheduler::RunningTask::RunningTask(QtScheduler& scheduler)
    : scheduler_(scheduler), outer_(scheduler.runningAt_) {
  scheduler_.runningAt_ = QThread::currentThread()->loopLevel();
}

QtScheduler::RunningTask::~RunningTask() { scheduler_.runningAt_ = outer_; }

// Microtasks queued outside a task of ours (a Qt input event, say) still
// need a turn of the loop. One queued by a task of ours runs when the task
// ends, unless the task has started an event loop of its own (a modal
// dialog), whose events are not ours to wait for.
void QtScheduler::microtaskQueued() {
  if (runningAt_ >= 0 && runningAt_ == QThread::currentThread()->loopLevel()) return;
  QMetaObject::invokeMethod(this, [this] { runMicrotasks(); }, Qt::QueuedConnection);
}

Duration QtScheduler::now() const { return Duration(clock_.elapsed()); }

}  // namespace mix
