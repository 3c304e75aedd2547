#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <unordered_map>

#include "runtime/scheduler.h"

class QTimer;

namespace mix {

// The program's scheduler: tasks and timers of the Qt event loop of the
// thread that created it.
class QtScheduler : public QObject, public Scheduler {
  Q_OBJECT
public:
  explicit QtScheduler(QObject* parent = nullptr);
  ~QtScheduler() override;

  void post(Task task) override;
  TimerId startTimer(Duration delay, Task task) override;
  void cancelTimer(TimerId id) override;
  Duration now() const override;

protected:
  void microtaskQueued() override;

private:
  QElapsedTimer clock_;
  TimerId nextId_ = 1;
  std::unordered_map<TimerId, QTimer*> timers_;
};

}  // namespace mix
