/*
 * Checks that retry subscribes again as soon as an attempt fails, up to the given number of
 * retries. Errors are held back meanwhile: a success yields just its value, while running out of
 * retries yields all the errors in order, then the end. Attempts fail through the event loop,
 * inside their own subscribe or by timeout, and each test counts them.
 */
#include "runtime/reactive/operators/retry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "runtime/stream_test.h"

namespace mix {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using test::StreamRecorder;
using test::StreamTest;

TEST_F(StreamTest, RetryResubscribesAtOnceAndAfterCountRetriesYieldsAllErrors) {
  int attempts = 0;
  Stream<int> failing([&](Observer<int> down) {
    ++attempts;
    return Stream<int>::fromFuture(Future<int>::failed(Error("x", "fail " + std::to_string(attempts)))).subscribe(down);
  });
  StreamRecorder<int> r(failing.retry(5));
  scheduler.runUntilIdle();
  // The first attempt and five retries.
  EXPECT_EQ(attempts, 6);
  EXPECT_THAT(r.events, ElementsAre("e:fail 1", "e:fail 2", "e:fail 3", "e:fail 4", "e:fail 5", "e:fail 6", "done"));
}

TEST_F(StreamTest, RetryYieldsTheValueOfTheFirstAttemptThatSucceeds) {
  int attempts = 0;
  Stream<int> flaky([&](Observer<int> down) {
    ++attempts;
    if (attempts < 3) return Stream<int>::fromFuture(Future<int>::failed(Error("x", "no"))).subscribe(down);
    return Stream<int>::value(42).subscribe(down);
  });
  StreamRecorder<int> r(flaky.retry(5));
  scheduler.runUntilIdle();
  // The errors of the two failed attempts are not shown.
  EXPECT_THAT(r.events, ElementsAre("v:42", "done"));
}

TEST_F(StreamTest, RetryKeepsTheNextAttemptWhenOneFailsInsideItsSubscribe) {
  int attempts = 0;
  // The first attempt fails before its subscribe returns; the second waits for the source.
  Stream<int> failsAtOnce([&](Observer<int> down) {
    if (++attempts == 1) {
      down.error(Error("x", "refused"));
      // This empty subscription comes back from an attempt that is already over. It must not take
      // the place of the second attempt's, or that one would be lost and could not be cancelled.
      return Subscription();
    }
    return source.stream().first().subscribe(down);
  });
  StreamRecorder<int> r(failsAtOnce.retry(5));
  // Both attempts happen during the listen, before the loop has run.
  EXPECT_EQ(attempts, 2);
  EXPECT_TRUE(source.hasListeners());
  source.add(42);
  scheduler.runUntilIdle();
  EXPECT_THAT(r.events, ElementsAre("v:42", "done"));
}

TEST_F(StreamTest, RetryOfAttemptsThatAllFailInsideTheirSubscribeYieldsAllErrors) {
  int attempts = 0;
  Stream<int> refused([&](Observer<int> down) {
    down.error(Error("x", "refused " + std::to_string(++attempts)));
    return Subscription();
  });
  StreamRecorder<int> r(refused.retry(2));
  scheduler.runUntilIdle();
  EXPECT_EQ(attempts, 3);
  EXPECT_THAT(r.events, ElementsAre("e:refused 1", "e:refused 2", "e:refused 3", "done"));
}

TEST_F(StreamTest, TimedOutAttemptsRetryOneSecondApartAndCancelStopsThem) {
  int attempts = 0;
  Stream<int> silent([&](Observer<int> down) {
    ++attempts;
    return source.stream().first().timeout(1s).subscribe(down);
  });
  StreamRecorder<int> r(silent.retry(5));
  EXPECT_EQ(attempts, 1);
  // Attempts start at 0s, 1s and 2s, each timing out after a second, so the third is now waiting.
  scheduler.advanceBy(2s);
  EXPECT_EQ(attempts, 3);
  r.cancel();
  scheduler.advanceBy(10s);
  EXPECT_EQ(attempts, 3);
  // Retries were left when it was cancelled, so the two timeouts stay unreported.
  EXPECT_TRUE(r.errors.empty());
  EXPECT_FALSE(source.hasListeners());
}

}  // namespace
}  // namespace mix
