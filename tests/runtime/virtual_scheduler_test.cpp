/*
 * Exercises the virtual clock that the screen tests also drive through their scheduler. Work
 * enters by post, by startTimer, through a Timer object or through a wake, and it waits in one
 * queue until the test calls runUntilIdle or advanceBy on its own thread. runUntilIdle runs what
 * is due without moving the clock, while advanceBy moves it from one due time to the next and
 * stops at the end of the span. Tasks due at the same time keep their posting order, which is why
 * the tests can compare whole sequences.
 */
#include "runtime/scheduling/virtual_scheduler.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace mix {
namespace {

using namespace std::chrono_literals;

TEST(VirtualScheduler, RunsTasksInTimeOrderThenPostingOrder) {
  VirtualScheduler s;
  std::vector<std::string> ran;
  s.startTimer(20ms, [&] { ran.push_back("t20"); });
  s.startTimer(10ms, [&] { ran.push_back("t10a"); });
  s.post([&] { ran.push_back("post1"); });
  s.startTimer(10ms, [&] { ran.push_back("t10b"); });
  s.post([&] { ran.push_back("post2"); });
  // The end of the span counts as due, so t20 runs although its time is exactly the 20 ms
  // advanced.
  s.advanceBy(20ms);
  EXPECT_EQ(ran, (std::vector<std::string>{"post1", "post2", "t10a", "t10b", "t20"}));
}

TEST(VirtualScheduler, NothingRunsUntilTheTestDrivesIt) {
  VirtualScheduler s;
  int ran = 0;
  s.post([&] { ++ran; });
  EXPECT_EQ(ran, 0);
  s.runUntilIdle();
  EXPECT_EQ(ran, 1);
}

TEST(VirtualScheduler, RunUntilIdleRunsTasksPostedByTasksButNotFutureTimers) {
  VirtualScheduler s;
  std::vector<int> ran;
  s.post([&] {
    ran.push_back(1);
    s.post([&] { ran.push_back(2); });
    // Due at 1 ms while the clock stays at 0, so this outlives runUntilIdle and needs the later
    // advanceBy(1ms).
    s.startTimer(1ms, [&] { ran.push_back(3); });
  });
  s.runUntilIdle();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  EXPECT_EQ(s.now(), 0ms);
  s.advanceBy(1ms);
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(VirtualScheduler, ClockReadsEachTaskDueTimeWhileAdvancing) {
  VirtualScheduler s;
  std::vector<Duration> seen;
  s.startTimer(300ms, [&] { seen.push_back(s.now()); });
  s.startTimer(700ms, [&] { seen.push_back(s.now()); });
  s.advanceBy(1s);
  EXPECT_EQ(seen, (std::vector<Duration>{300ms, 700ms}));
  EXPECT_EQ(s.now(), 1000ms);
}

TEST(VirtualScheduler, TimerStartedDuringAdvanceRunsWithinTheSameAdvanceWhenDue) {
  VirtualScheduler s;
  std::vector<Duration> seen;
  // The inner delay counts from the clock at the moment the outer task runs: 100 + 100 = 200 ms,
  // still inside the 250 ms advance.
  s.startTimer(100ms, [&] { s.startTimer(100ms, [&] { seen.push_back(s.now()); }); });
  s.advanceBy(250ms);
  EXPECT_EQ(seen, (std::vector<Duration>{200ms}));
}

TEST(VirtualScheduler, CancelledTimersNeverRunAndCancellingTwiceIsHarmless) {
  VirtualScheduler s;
  int ran = 0;
  auto id = s.startTimer(5ms, [&] { ++ran; });
  s.cancelTimer(id);
  s.cancelTimer(id);
  // An id that this test never got from startTimer has to be accepted too.
  s.cancelTimer(12345);
  s.advanceBy(10ms);
  EXPECT_EQ(ran, 0);
}

TEST(VirtualScheduler, RaiiTimerCancelsWhenDestroyedAndForgetsAfterFiring) {
  VirtualScheduler s;
  int ran = 0;
  {
    Timer t(5ms, [&] { ++ran; });
    EXPECT_TRUE(t.pending());
  }
  s.advanceBy(10ms);
  EXPECT_EQ(ran, 0);

  Timer t(5ms, [&] { ++ran; });
  // The move takes the pending callback along: t no longer reports it, and it still fires once
  // through the new owner.
  Timer moved = std::move(t);
  EXPECT_FALSE(t.pending());
  s.advanceBy(5ms);
  EXPECT_EQ(ran, 1);
}

TEST(VirtualScheduler, PostsFromOtherThreadsKeepTheirOrder) {
  VirtualScheduler s;
  std::vector<int> ran;
  std::thread producer([&] {
    for (int i = 0; i < 1000; ++i) s.post([&ran, i] { ran.push_back(i); });
  });
  // Joining first means all thousand posts are queued before any runs. The tasks touch ran only on
  // the test's thread, so the vector needs no lock.
  producer.join();
  s.runUntilIdle();
  ASSERT_EQ(ran.size(), 1000u);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(ran[i], i);
}

TEST(VirtualScheduler, InstallsItselfAsTheCurrentScheduler) {
  VirtualScheduler s;
  EXPECT_EQ(&Scheduler::current(), &s);
}

// A ring posts a task, and rings before it runs add none; only the test's
// driving runs it. A ring from another thread is a post like any other;
// once the wake is gone its task does nothing.
TEST(VirtualScheduler, AWakeRunsItsCallbackAsOneTaskForTheRingsBeforeIt) {
  VirtualScheduler s;
  int runs = 0;
  auto wake = s.makeWake([&] { ++runs; });
  wake->ring();
  wake->ring();
  EXPECT_EQ(s.pendingCount(), 1u);
  EXPECT_EQ(runs, 0);
  s.runUntilIdle();
  EXPECT_EQ(runs, 1);

  std::thread([&] { wake->ring(); }).join();
  s.runUntilIdle();
  EXPECT_EQ(runs, 2);

  // Here the task is already queued when the wake goes away, so it must notice that at run time;
  // the count stays at 2.
  wake->ring();
  wake.reset();
  s.runUntilIdle();
  EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace mix
