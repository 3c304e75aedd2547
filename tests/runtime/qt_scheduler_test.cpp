#include "runtime/scheduling/qt_scheduler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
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

}  // namespace
}  // namespace mix
