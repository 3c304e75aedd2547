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
#include <utility>

#if defined(__linux__)
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#endif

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
#if defined(__linux__)
  // On the same clock as clock_.
  wakeFd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (wakeFd_ >= 0) {
    wakeNotifier_ = std::make_unique<QSocketNotifier>(wakeFd_, QSocketNotifier::Read);
    connect(wakeNotifier_.get(), &QSocketNotifier::activated, this, [this] {
      std::uint64_t expirations;
      while (::read(wakeFd_, &expirations, sizeof expirations) < 0 && errno == EINTR) {
      }
      fireDue();
    });
    return;
  }
#endif
  wake_.setSingleShot(true);
  wake_.setTimerType(Qt::PreciseTimer);
  connect(&wake_, &QTimer::timeout, this, [this] { fireDue(); });
}

QtScheduler::~QtScheduler() {
  // No other thread posts from here on.
  retire();
  // The tasks go before the rest, while the queue they may cancel timers in
  // is still there (empty).
  {
    const TimerQueue dropped = std::move(timers_);
    timers_ = TimerQueue();
  }
  wakeNotifier_.reset();
#if defined(__linux__)
  if (wakeFd_ >= 0) ::close(wakeFd_);
#endif
}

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
  runTask(task);
}

Scheduler::TimerId QtScheduler::startTimer(Duration delay, Task task) {
  const TimerId id = timers_.add(now() + std::max(delay, Duration(0)), std::move(task));
  arm();
  return id;
}

void QtScheduler::cancelTimer(TimerId id) {
  // Destroyed on the way out, once the queue is whole again: its captures
  // may cancel timers too.
  const InlineTask dropped = timers_.remove(id);
  // The wake-up may stay armed for it; it then finds nothing due and arms
  // itself for the next one.
}

// Runs the timers that are due now, in the order of their due times and, at
// equal times, of their starts. Timers they start wait for a later turn of
// the loop, as Qt's own would, even those due at once: they come after the
// mark.
void QtScheduler::fireDue() {
  armedFor_ = Duration(-1);
  const Duration t = now();
  const std::uint64_t startedBefore = timers_.mark();
  InlineTask task;
  while (timers_.takeDue(t, startedBefore, task)) {
    runTask([&] {
      if (task) task();
    });
    task.reset();
  }
  arm();
}

void QtScheduler::arm() {
  if (timers_.empty()) {
    if (armedFor_ >= Duration(0)) stopWaking();
    armedFor_ = Duration(-1);
    return;
  }
  const Duration next = timers_.nextDue();
  if (armedFor_ >= Duration(0) && armedFor_ <= next) return;
  armedFor_ = next;
  wakeAfter(std::chrono::duration_cast<std::chrono::nanoseconds>(next) -
            std::chrono::nanoseconds(clock_.nsecsElapsed()));
}

void QtScheduler::wakeAfter(std::chrono::nanoseconds after) {
#if defined(__linux__)
  if (wakeFd_ >= 0) {
    // A zero time would disarm it; a time passed is due at once.
    const auto ns = std::max<std::chrono::nanoseconds::rep>(1, after.count());
    itimerspec due{};
    due.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
    due.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
    timerfd_settime(wakeFd_, 0, &due, nullptr);
    return;
  }
#endif
  // Rounded up, so that the due time has come when it fires.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::max(after, std::chrono::nanoseconds(0)));
  wake_.start(static_cast<int>(ms.count()));
}

void QtScheduler::stopWaking() {
#if defined(__linux__)
  if (wakeFd_ >= 0) {
    const itimerspec disarmed{};
    timerfd_settime(wakeFd_, 0, &disarmed, nullptr);
    return;
  }
#endif
  wake_.stop();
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

#if defined(__linux__)
// The counter is read empty before the flag is cleared: a ring that comes
// between the two finds the flag set and writes nothing, and its data is
// already there for the callback that follows; one after the clear writes
// the counter again, for another run.
class QtScheduler::CounterWake : public LoopWake {
public:
  CounterWake(QtScheduler& scheduler, int fd, std::function<void()> onWake)
      : scheduler_(scheduler),
        fd_(fd),
        onWake_(std::move(onWake)),
        notifier_(std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read)) {
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { run(); });
  }

  ~CounterWake() override {
    // No activation is delivered once the notifier is gone; the counter
    // goes after it.
    notifier_.reset();
    ::close(fd_);
  }

private:
  // Realtime-safe: one write of the counter.
  void signal() noexcept override {
    const std::uint64_t one = 1;
    while (::write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
  }

  void run() {
    std::uint64_t count;
    while (::read(fd_, &count, sizeof count) < 0 && errno == EINTR) {
    }
    clearRung();
    scheduler_.runTask(onWake_);
  }

  QtScheduler& scheduler_;
  const int fd_;
  std::function<void()> onWake_;
  std::unique_ptr<QSocketNotifier> notifier_;
};
#endif

std::unique_ptr<LoopWake> QtScheduler::makeWake(std::function<void()> onWake) {
#if defined(__linux__)
  const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd >= 0) return std::make_unique<CounterWake>(*this, fd, std::move(onWake));
#endif
  return Scheduler::makeWake(std::move(onWake));
}

class QtScheduler::NotifierWatch : public ReadableWatch {
public:
  NotifierWatch(QtScheduler& scheduler, int fd, std::function<void()> onReadable)
      : scheduler_(scheduler),
        onReadable_(std::move(onReadable)),
        notifier_(std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read)) {
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { scheduler_.runTask(onReadable_); });
  }

private:
  QtScheduler& scheduler_;
  std::function<void()> onReadable_;
  // No activation is delivered once it is gone.
  std::unique_ptr<QSocketNotifier> notifier_;
};

std::unique_ptr<ReadableWatch> QtScheduler::watchReadable(int fd, std::function<void()> onReadable) {
  return std::make_unique<NotifierWatch>(*this, fd, std::move(onReadable));
}

Duration QtScheduler::now() const { return Duration(clock_.elapsed()); }

}  // namespace mix
