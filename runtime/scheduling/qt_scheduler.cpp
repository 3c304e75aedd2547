#include "runtime/scheduling/qt_scheduler.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QThread>
#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <mutex>
#include <new>
#include <vector>

namespace mix {

namespace {

// Runs the oldest posted task. Qt deletes each posted event once it has
// been delivered, or with its receiver; the events take their storage from
// a fixed block of slots and give it back there, so that a post costs no
// heap allocation while fewer than slotCount of them wait. Beyond that they
// come from the heap.
class TaskEvent : public QEvent {
public:
  TaskEvent() : QEvent(type()) {}

  static QEvent::Type type() {
    static const auto registered = static_cast<QEvent::Type>(QEvent::registerEventType());
    return registered;
  }

  static void* operator new(std::size_t size) {
    if (size == sizeof(TaskEvent)) {
      Slots& s = block();
      std::lock_guard lock(s.mutex);
      if (s.freeCount > 0) return &s.storage[s.free[--s.freeCount]];
    }
    return ::operator new(size);
  }

  static void operator delete(void* p) noexcept {
    Slots& s = block();
    auto* slot = static_cast<Slot*>(p);
    const std::less<const Slot*> before;
    if (!before(slot, s.storage.data()) && before(slot, s.storage.data() + slotCount)) {
      std::lock_guard lock(s.mutex);
      s.free[s.freeCount++] = static_cast<std::size_t>(slot - s.storage.data());
      return;
    }
    ::operator delete(p);
  }

private:
  static constexpr std::size_t slotCount = 256;

  struct Slot {
    alignas(QEvent) unsigned char bytes[sizeof(QEvent)];
  };

  struct Slots {
    Slots() {
      for (std::size_t i = 0; i < slotCount; ++i) free[i] = slotCount - 1 - i;
    }
    std::mutex mutex;
    std::array<Slot, slotCount> storage;
    std::array<std::size_t, slotCount> free;
    std::size_t freeCount = slotCount;
  };

  // Never destroyed: events still posted at exit give their slots back
  // during the static destruction.
  static Slots& block() {
    static auto* s = new Slots;
    return *s;
  }
};

static_assert(sizeof(TaskEvent) == sizeof(QEvent), "a task event is a plain QEvent in size");

}  // namespace

QtScheduler::QtScheduler(QObject* parent) : QObject(parent) {
  clock_.start();
  wake_.setSingleShot(true);
  wake_.setTimerType(Qt::PreciseTimer);
  connect(&wake_, &QTimer::timeout, this, [this] { fireDue(); });
}

QtScheduler::~QtScheduler() = default;

void QtScheduler::post(InlineTask task) {
  {
    std::lock_guard lock(postedMutex_);
    posted_.push(std::move(task));
  }
  // Events posted to one receiver keep their order, from any thread, also
  // among the queued invocations of microtaskQueued(). Each event runs the
  // oldest task, so the tasks keep the order in which they were queued.
  QCoreApplication::postEvent(this, new TaskEvent);
}

bool QtScheduler::event(QEvent* event) {
  if (event->type() != TaskEvent::type()) return QObject::event(event);
  runPosted();
  return true;
}

void QtScheduler::runPosted() {
  InlineTask task;
  {
    std::lock_guard lock(postedMutex_);
    if (posted_.empty()) return;
    task = posted_.pop();
  }
  const RunningTask running(*this);
  runMicrotasks();
  task();
  runMicrotasks();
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
