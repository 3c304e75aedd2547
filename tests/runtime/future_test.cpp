/*
 * Checks that futures deliver one outcome, later, from the event loop. The fixture's virtual
 * scheduler stands in for that loop: nothing is delivered until runUntilIdle, so a test can look
 * at the state before and after. Chaining, joining two futures and the order against posted tasks
 * are tested the same way.
 */
#include "runtime/reactive/future.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/scheduling/virtual_scheduler.h"

namespace mix {
namespace {

class FutureTest : public ::testing::Test {
protected:
  VirtualScheduler scheduler;
};

TEST_F(FutureTest, ListenersRunOnTheLoopNotInsideResolve) {
  Promise<int> p;
  int got = 0;
  p.future().then([&](int v) { got = v; });
  p.resolve(5);
  EXPECT_EQ(got, 0);
  scheduler.runUntilIdle();
  EXPECT_EQ(got, 5);
}

TEST_F(FutureTest, AListenerAttachedAfterCompletionStillGetsTheOutcome) {
  auto f = Future<int>::failed(Error("x", "gone"));
  // Runs the loop dry before a listener exists, so the outcome has to be kept in the future and
  // not just sent once.
  scheduler.runUntilIdle();
  std::string message;
  f.then([](int) {}, [&](Error e) { message = e.message; });
  scheduler.runUntilIdle();
  EXPECT_EQ(message, "gone");
}

TEST_F(FutureTest, CompletingTwiceKeepsTheFirstOutcome) {
  Promise<int> p;
  std::vector<std::string> seen;
  p.future().then([&](int v) { seen.push_back("v" + std::to_string(v)); }, [&](Error) { seen.push_back("e"); });
  p.resolve(1);
  // Neither the later error nor the later value may replace or follow the first outcome.
  p.reject(Error("x", "late"));
  p.resolve(2);
  scheduler.runUntilIdle();
  EXPECT_THAT(seen, ::testing::ElementsAre("v1"));
}

TEST_F(FutureTest, MapAndFlatMapChainValuesAndPassErrorsThrough) {
  Promise<int> p;
  int got = 0;
  p.future().map([](int v) { return v * 2; }).flatMap([](int v) { return Future<int>::value(v + 1); }).then([&](int v) { got = v; });
  p.resolve(20);
  scheduler.runUntilIdle();
  // 20 is doubled by map and raised by one in flatMap: 41.
  EXPECT_EQ(got, 41);

  std::string code;
  // The error skips the mapper and reaches the error handler with its code unchanged.
  Future<int>::failed(Error("broken", "")).map([](int v) { return v; }).then([](int) {}, [&](Error e) { code = e.code; });
  scheduler.runUntilIdle();
  EXPECT_EQ(code, "broken");
}

TEST_F(FutureTest, WhenBothWaitsForBothAndReportsTheFirstArgumentsError) {
  Promise<int> a;
  Promise<std::string> b;
  std::optional<std::pair<int, std::string>> both;
  whenBoth(a.future(), b.future()).then([&](std::pair<int, std::string> v) { both = v; });
  b.resolve("x");
  scheduler.runUntilIdle();
  EXPECT_FALSE(both);
  a.resolve(1);
  scheduler.runUntilIdle();
  ASSERT_TRUE(both);
  EXPECT_EQ(*both, (std::pair<int, std::string>{1, "x"}));

  Promise<int> c, d;
  std::string which;
  whenBoth(c.future(), d.future()).then([](std::pair<int, int>) {}, [&](Error e) { which = e.code; });
  // The second argument fails first, yet the error of the first argument is reported: position
  // decides here, not time.
  d.reject(Error("second", ""));
  c.reject(Error("first", ""));
  scheduler.runUntilIdle();
  EXPECT_EQ(which, "first");
}

TEST_F(FutureTest, AChainOfFuturesCompletesBeforeTheNextTaskOfTheLoop) {
  // Results travel as microtasks: a reply's whole chain of continuations
  // runs before the next message from a plug-in is handled.
  std::vector<std::string> order;
  Promise<int> p;
  p.future().map([&](int v) {
    order.push_back("first");
    return v;
  }).then([&](int) { order.push_back("second"); });
  // Both tasks are queued before the loop runs, so "next task" would come earlier if continuations
  // were posted as ordinary tasks.
  scheduler.post([&] { p.resolve(1); });
  scheduler.post([&] { order.push_back("next task"); });
  scheduler.runUntilIdle();
  EXPECT_THAT(order, ::testing::ElementsAre("first", "second", "next task"));
}

}  // namespace
}  // namespace mix
