/*
 * Checks that a stream made from a future yields its value or error and then ends. Each listener
 * gets the outcome for itself, whether it came before or after completion, and always through the
 * event loop.
 */
#include "runtime/reactive/operators/from_future.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runtime/stream_test.h"

namespace mix {
namespace {

using ::testing::ElementsAre;
using test::StreamRecorder;
using test::StreamTest;

TEST_F(StreamTest, FromFutureYieldsTheValueOrTheError) {
  Promise<int> ok, bad;
  StreamRecorder<int> a(Stream<int>::fromFuture(ok.future()));
  StreamRecorder<int> b(Stream<int>::fromFuture(bad.future()));
  ok.resolve(3);
  bad.reject(Error("x", "boom"));
  scheduler.runUntilIdle();
  EXPECT_THAT(a.events, ElementsAre("v:3", "done"));
  EXPECT_THAT(b.events, ElementsAre("e:boom", "done"));
}

TEST_F(StreamTest, FromFutureGivesTheOutcomeToEveryListenerAlsoOneAfterItCompleted) {
  Promise<int> ok, bad;
  auto value = Stream<int>::fromFuture(ok.future());
  auto error = Stream<int>::fromFuture(bad.future());
  StreamRecorder<int> first(value), second(value), cancelled(value);
  StreamRecorder<int> firstError(error), secondError(error);
  // Cancelling one listener before completion must not take the outcome from the others on the
  // same stream.
  cancelled.cancel();
  ok.resolve(3);
  bad.reject(Error("x", "boom"));
  scheduler.runUntilIdle();
  // The futures have completed and the loop is idle, so these two depend on the stored outcome.
  StreamRecorder<int> late(value), lateError(error);
  EXPECT_TRUE(late.events.empty());  // still on the event loop, not inside the listen
  scheduler.runUntilIdle();
  for (auto* r : {&first, &second, &late}) EXPECT_THAT(r->events, ElementsAre("v:3", "done"));
  for (auto* r : {&firstError, &secondError, &lateError}) EXPECT_THAT(r->events, ElementsAre("e:boom", "done"));
  EXPECT_TRUE(cancelled.events.empty());
}

}  // namespace
}  // namespace mix
