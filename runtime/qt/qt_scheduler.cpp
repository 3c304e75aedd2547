#include "runtime/qt/qt_scheduler.h"

#include <QMetaObject>
#include <QTimer>

namespace mix {

QtScheduler::QtScheduler(QObject* parent) : QObject(parent) { clock_.start(); }

QtScheduler::~QtScheduler() {
  for (auto& [id, timer] : timers_) delete timer;
}

void QtScheduler::post(Task task) {
  // Queued invocations of one receiver keep their order, from any thread.
  QMetaObject::invokeMethod(
      this,
      [this, task = std::move(task)] {
        runMicrotasks();
        task();
        runMicrotasks();
      },
      Qt::QueuedConnection);
}

Scheduler::TimerId QtScheduler::startTimer(Duration delay, Task task) {
  TimerId id = nextId_++;
  auto* timer = new QTimer(this);
  timer->setSingleShot(true);
  timer->setTimerType(Qt::PreciseTimer);
  connect(timer, &QTimer::timeout, this, [this, id, task = std::move(task)] {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    QTimer* t = it->second;
    timers_.erase(it);
    t->deleteLater();
    runMicrotasks();
    task();
    runMicrotasks();
  });
  timers_.emplace(id, timer);
  timer->start(static_cast<int>(delay.count() > 0 ? delay.count() : 0));
  return id;
}

void QtScheduler::cancelTimer(TimerId id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  it->second->stop();
  it->second->deleteLater();
  timers_.erase(it);
}

// Microtasks queued outside a task of ours (a Qt input event, say) still
// need a turn of the loop.
void QtScheduler::microtaskQueued() {
  QMetaObject::invokeMethod(this, [this] { runMicrotasks(); }, Qt::QueuedConnection);
}

Duration QtScheduler::now() const { return Duration(clock_.elapsed()); }

}  // namespace mix
