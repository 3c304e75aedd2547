#include "runtime/scheduling/qt_scheduler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace mix {
namespace {

using namespace std::chrono_literals;

QCoreApplication& application() {
  static int argc = 1;
  static char name[] = "runtime_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

// Spins the Qt loop until `done` or a deadline of real time.
bool spinUntil(const std::function<bool()>& done) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

TEST(QtScheduler, PostsKeepTheirOrderAndMicrotasksRunBeforeTheNextPost) {
  application();
  QtScheduler scheduler;
  SchedulerScope scope(scheduler);
  std::vector<std::string> order;
  scheduler.post([&] {
    order.push_back("post 1");
    scheduler.postMicrotask([&] { order.push_back("micro of 1"); });
  });
  scheduler.post([&] { order.push_back("post 2"); });
  ASSERT_TRUE(spinUntil([&] { return order.size() == 3; }));
  EXPECT_THAT(order, ::testing::ElementsAre("post 1", "micro of 1", "post 2"));
}

// Posts come faster than the loop runs them, from the loop's thread and
// another, far more than the scheduler keeps ready-made room for: each
// runs once, and one thread's posts in the order it made them.
TEST(QtScheduler, ManyWaitingPostsFromTwoThreadsEachRunOnceInTheirOrder) {
  application();
  QtScheduler scheduler;
  SchedulerScope scope(scheduler);
  constexpr int perThread = 2000;
  std::vector<int> mine, theirs;
  std::thread other([&] {
    for (int i = 0; i < perThread; ++i) scheduler.post([&theirs, i] { theirs.push_back(i); });
  });
  for (int i = 0; i < perThread; ++i) scheduler.post([&mine, i] { mine.push_back(i); });
  other.join();
  ASSERT_TRUE(spinUntil([&] { return mine.size() + theirs.size() >= 2 * perThread; }));
  QCoreApplication::processEvents();
  std::vector<int> expected(perThread);
  for (int i = 0; i < perThread; ++i) expected[i] = i;
  EXPECT_EQ(mine, expected);
  EXPECT_EQ(theirs, expected);
}

TEST(QtScheduler, TimersFireOnceAndCancelledOnesNever) {
  application();
  QtScheduler scheduler;
  SchedulerScope scope(scheduler);
  int fired = 0, cancelled = 0;
  scheduler.startTimer(10ms, [&] { ++fired; });
  auto id = scheduler.startTimer(10ms, [&] { ++cancelled; });
  scheduler.cancelTimer(id);
  ASSERT_TRUE(spinUntil([&] { return fired == 1; }));
  QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(cancelled, 0);
}

TEST(QtScheduler, AMicrotaskQueuedOutsideAnyTaskStillRuns) {
  application();
  QtScheduler scheduler;
  SchedulerScope scope(scheduler);
  bool ran = false;
  scheduler.postMicrotask([&] { ran = true; });
  EXPECT_TRUE(spinUntil([&] { return ran; }));
}

// A task that opens an event loop of its own (a modal dialog does) still
// sees the microtasks of the events that loop handles, long before the task
// itself ends.
TEST(QtScheduler, AMicrotaskQueuedInAnEventLoopInsideATaskRunsInThatLoop) {
  application();
  QtScheduler scheduler;
  SchedulerScope scope(scheduler);
  bool ranInLoop = false, taskEnded = false;
  scheduler.post([&] {
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
      scheduler.postMicrotask([&] {
        ranInLoop = true;
        loop.quit();
      });
    });
    // Not a timing: a way out should the microtask never run.
    QTimer::singleShot(3000, &loop, [&] { loop.quit(); });
    loop.exec();
    taskEnded = true;
  });
  ASSERT_TRUE(spinUntil([&] { return taskEnded; }));
  EXPECT_TRUE(ranInLoop);
}

// Timers of equal delays started one after another are due in that order
// or later ones after; a timer whose delay ends far later fires last.
TEST(QtScheduler, TimersFireInDueOrderAndEqualDelaysInTheOrderStarted) {
  application();
  QtScheduler scheduler;
  SchedulerScope scope(scheduler);
  std::vector<std::string> order;
  scheduler.startTimer(200ms, [&] { order.push_back("late"); });
  for (const char* name : {"a", "b", "c", "d"}) {
    scheduler.startTimer(5ms, [&order, name] { order.push_back(name); });
  }
  scheduler.startTimer(0ms, [&] { order.push_back("now"); });
  ASSERT_TRUE(spinUntil([&] { return order.size() == 6; }));
  EXPECT_THAT(order, ::testing::ElementsAre("now", "a", "b", "c", "d", "late"));
}

// A timer's task cancels another due in the same round, and itself, which
// has already begun: the other never runs, and the rest do.
TEST(QtScheduler, ACancelFromAFiringTaskIsHonoured) {
  application();
  QtScheduler scheduler;
  SchedulerScope scope(scheduler);
  std::vector<std::string> order;
  Scheduler::TimerId second = 0, first = 0;
  first = scheduler.startTimer(0ms, [&] {
    order.push_back("first");
    scheduler.cancelTimer(second);
    scheduler.cancelTimer(first);
  });
  second = scheduler.startTimer(0ms, [&] { order.push_back("second"); });
  scheduler.startTimer(0ms, [&] { order.push_back("third"); });
  ASSERT_TRUE(spinUntil([&] { return order.size() == 2; }));
  QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_THAT(order, ::testing::ElementsAre("first", "third"));
}

// A timer started by a firing task, due at once, waits for a later turn of
// the loop: a task posted meanwhile runs before it.
TEST(QtScheduler, ATimerStartedWhileTimersFireWaitsForALaterTurn) {
  application();
  QtScheduler scheduler;
  SchedulerScope scope(scheduler);
  std::vector<std::string> order;
  scheduler.startTimer(0ms, [&] {
    order.push_back("timer");
    scheduler.post([&] { order.push_back("posted"); });
    scheduler.startTimer(-5ms, [&] { order.push_back("started by the timer"); });
  });
  ASSERT_TRUE(spinUntil([&] { return order.size() == 3; }));
  EXPECT_THAT(order, ::testing::ElementsAre("timer", "posted", "started by the timer"));
}

// Cancelled timers leave their room to later ones; an id of one that was
// cancelled or ran reaches none of those.
TEST(QtScheduler, AStaleIdCancelsNoTimerStartedInTheRoomItLeft) {
  application();
  QtScheduler scheduler;
  SchedulerScope scope(scheduler);
  std::vector<Scheduler::TimerId> stale;
  for (int i = 0; i < 100; ++i) {
    stale.push_back(scheduler.startTimer(1h, [] {}));
    scheduler.cancelTimer(stale.back());
  }
  int ran = 0;
  stale.push_back(scheduler.startTimer(0ms, [&] { ++ran; }));
  ASSERT_TRUE(spinUntil([&] { return ran == 1; }));
  std::vector<int> fired(10, 0);
  for (int i = 0; i < 10; ++i) scheduler.startTimer(Duration(i), [&fired, i] { ++fired[i]; });
  for (Scheduler::TimerId id : stale) scheduler.cancelTimer(id);
  ASSERT_TRUE(spinUntil([&] { return fired == std::vector<int>(10, 1); }));
  QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(fired, std::vector<int>(10, 1));
  EXPECT_EQ(ran, 1);
}

// A timer's task that opens an event loop of its own (a modal dialog) still
// sees the scheduler's timers fire in that loop, also those due in the same
// round as itself.
TEST(QtScheduler, TimersFireInAnEventLoopInsideATimersTask) {
  application();
  QtScheduler scheduler;
  SchedulerScope scope(scheduler);
  std::vector<std::string> order;
  scheduler.startTimer(0ms, [&] {
    order.push_back("opens a loop");
    QEventLoop loop;
    scheduler.startTimer(5ms, [&] {
      order.push_back("in the loop");
      loop.quit();
    });
    // Not a timing: a way out should the timer never fire.
    QTimer::singleShot(3000, &loop, [&] { loop.quit(); });
    loop.exec();
    order.push_back("loop ended");
  });
  scheduler.startTimer(0ms, [&] { order.push_back("due with the first"); });
  ASSERT_TRUE(spinUntil([&] { return order.size() == 4; }));
  EXPECT_THAT(order, ::testing::ElementsAre("opens a loop", "due with the first", "in the loop", "loop ended"));
}

// A task that waits when the scheduler goes may own a timer of the same
// scheduler, which cancels itself as the task goes.
TEST(QtScheduler, ATimerOwnedByAWaitingTaskCancelsItselfAsTheSchedulerGoes) {
  application();
  int ran = 0;
  {
    QtScheduler scheduler;
    SchedulerScope scope(scheduler);
    auto owned = std::make_shared<Timer>(scheduler, 1h, [&] { ++ran; });
    scheduler.startTimer(1h, [&ran, owned] { ++ran; });
    owned.reset();
  }
  EXPECT_EQ(ran, 0);
}

// The program installs its scheduler without a scope that would put the
// previous one back. As it goes it stops being current, and a thread that
// kept its mailbox (a MIDI service's, which runs on past the loop at exit)
// posts nothing any more.
TEST(QtScheduler, AsItGoesItStopsBeingCurrentAndItsMailboxTakesNothing) {
  application();
  auto scheduler = std::make_unique<QtScheduler>();
  Scheduler::setCurrent(scheduler.get());
  const std::shared_ptr<LoopMailbox> mailbox = scheduler->mailbox();
  bool ran = false;
  EXPECT_TRUE(mailbox->post([&ran] { ran = true; }));
  ASSERT_TRUE(spinUntil([&] { return ran; }));

  scheduler.reset();
  EXPECT_EQ(Scheduler::currentIfAny(), nullptr);
  bool posted = true;
  std::thread other([&] { posted = mailbox->post([] { ADD_FAILURE() << "ran after the loop went"; }); });
  other.join();
  EXPECT_FALSE(posted);
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Handles every event waiting, without waiting for more.
void drainEvents() {
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Rings before the callback runs are one run; a ring from the callback
// itself, or after it, is a run of its own. The callback runs as a task
// does, with the microtasks around it.
TEST(QtSchedulerWake, RingsBeforeTheRunAreOneRunAndARingInTheRunIsAnother) {
  application();
  QtScheduler scheduler;
  SchedulerScope scope(scheduler);
  std::vector<std::string> order;
  std::unique_ptr<LoopWake> wake;
  wake = scheduler.makeWake([&] {
    order.push_back("run");
    scheduler.postMicrotask([&] { order.push_back("micro"); });
    if (order.size() == 1) wake->ring();
  });
  wake->ring();
  wake->ring();
  wake->ring();
  ASSERT_TRUE(spinUntil([&] { return order.size() >= 4; }));
  drainEvents();
  EXPECT_THAT(order, ::testing::ElementsAre("run", "micro", "run", "micro"));
  wake->ring();
  ASSERT_TRUE(spinUntil([&] { return order.size() >= 6; }));
  drainEvents();
  EXPECT_EQ(order.size(), 6u);
}

// Another thread rings after each piece of data it publishes: every piece
// is seen by a run on the loop's thread, and no run is lost between a ring
// and the flag's clearing.
TEST(QtSchedulerWake, RingsFromAnotherThreadRunTheCallbackOnTheLoopAndLoseNoData) {
  application();
  QtScheduler scheduler;
  SchedulerScope scope(scheduler);
  constexpr int pieces = 20000;
  std::atomic<int> published{0};
  int seen = 0, runs = 0;
  bool offLoop = false;
  const auto loopThread = std::this_thread::get_id();
  auto wake = scheduler.makeWake([&] {
    ++runs;
    offLoop = offLoop || std::this_thread::get_id() != loopThread;
    seen = published.load();
  });
  std::thread other([&] {
    for (int i = 0; i < pieces; ++i) {
      published.fetch_add(1);
      wake->ring();
    }
  });
  const bool allSeen = spinUntil([&] { return seen == pieces; });
  other.join();
  ASSERT_TRUE(allSeen || spinUntil([&] { return seen == pieces; }));
  EXPECT_FALSE(offLoop);
  EXPECT_GE(runs, 1);
  EXPECT_LE(runs, pieces);
}

TEST(QtSchedulerWake, NoCallbackRunsOnceTheWakeIsGone) {
  application();
  QtScheduler scheduler;
  SchedulerScope scope(scheduler);
  int runs = 0;
  auto wake = scheduler.makeWake([&] { ++runs; });
  wake->ring();
  wake.reset();
  bool after = false;
  scheduler.post([&] { after = true; });
  ASSERT_TRUE(spinUntil([&] { return after; }));
  drainEvents();
  EXPECT_EQ(runs, 0);
}

}  // namespace
}  // namespace mix
