#include "runtime/reactive/stream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "runtime/reactive/subject.h"
#include "runtime/scheduling/virtual_scheduler.h"
#include "support/stream_recorder.h"

namespace mix {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testing::StreamRecorder;

class StreamTest : public ::testing::Test {
protected:
  VirtualScheduler scheduler;
  ForwardingSubject<int> source;
};

TEST_F(StreamTest, ValueYieldsOnceAsynchronouslyThenEnds) {
  StreamRecorder<int> r(Stream<int>::value(7));
  EXPECT_TRUE(r.events.empty());
  scheduler.runUntilIdle();
  EXPECT_THAT(r.events, ElementsAre("v:7", "done"));
}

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
  cancelled.cancel();
  ok.resolve(3);
  bad.reject(Error("x", "boom"));
  scheduler.runUntilIdle();
  StreamRecorder<int> late(value), lateError(error);
  EXPECT_TRUE(late.events.empty());  // still on the event loop, not inside the listen
  scheduler.runUntilIdle();
  for (auto* r : {&first, &second, &late}) EXPECT_THAT(r->events, ElementsAre("v:3", "done"));
  for (auto* r : {&firstError, &secondError, &lateError}) EXPECT_THAT(r->events, ElementsAre("e:boom", "done"));
  EXPECT_TRUE(cancelled.events.empty());
}

TEST_F(StreamTest, MapAndWhereAndMapNotNull) {
  StreamRecorder<int> mapped(source.stream().map([](int v) { return v * 10; }));
  StreamRecorder<int> even(source.stream().where([](int v) { return v % 2 == 0; }));
  StreamRecorder<int> notNull(source.stream().mapNotNull([](int v) -> std::optional<int> {
    if (v == 2) return std::nullopt;
    return v + 100;
  }));
  for (int v : {1, 2, 3}) source.add(v);
  scheduler.runUntilIdle();
  EXPECT_THAT(mapped.values, ElementsAre(10, 20, 30));
  EXPECT_THAT(even.values, ElementsAre(2));
  EXPECT_THAT(notNull.values, ElementsAre(101, 103));
}

TEST_F(StreamTest, AThrowingMapperBecomesAnErrorEventAndTheStreamGoesOn) {
  StreamRecorder<int> r(source.stream().mapNotNull([](int v) -> std::optional<int> {
    if (v == 2) throw std::runtime_error("bad byte");
    return v;
  }));
  for (int v : {1, 2, 3}) source.add(v);
  scheduler.runUntilIdle();
  EXPECT_THAT(r.events, ElementsAre("v:1", "e:bad byte", "v:3"));
}

TEST_F(StreamTest, DebouncePassesOnlyTheLastOfABurstAfterTheQuietTime) {
  StreamRecorder<int> r(source.stream().debounce(500ms));
  source.add(1);
  scheduler.advanceBy(100ms);
  source.add(2);
  scheduler.advanceBy(499ms);
  EXPECT_TRUE(r.values.empty());
  scheduler.advanceBy(1ms);
  EXPECT_THAT(r.values, ElementsAre(2));
  source.add(3);
  scheduler.advanceBy(500ms);
  EXPECT_THAT(r.values, ElementsAre(2, 3));
}

TEST_F(StreamTest, DebounceCancelledBeforeTheQuietTimeYieldsNothing) {
  StreamRecorder<int> r(source.stream().debounce(500ms));
  source.add(1);
  scheduler.advanceBy(100ms);
  r.cancel();
  scheduler.advanceBy(1s);
  EXPECT_TRUE(r.values.empty());
}

TEST_F(StreamTest, SwitchMapDropsThePreviousInnerStream) {
  ForwardingSubject<int> innerA, innerB;
  StreamRecorder<int> r(source.stream().switchMap([&](int v) { return v == 1 ? innerA.stream() : innerB.stream(); }));
  source.add(1);
  scheduler.runUntilIdle();
  innerA.add(10);
  scheduler.runUntilIdle();
  source.add(2);
  scheduler.runUntilIdle();
  innerA.add(11);
  innerB.add(20);
  scheduler.runUntilIdle();
  EXPECT_THAT(r.values, ElementsAre(10, 20));
  EXPECT_FALSE(innerA.hasListeners());
  r.cancel();
  EXPECT_FALSE(innerB.hasListeners());
  EXPECT_FALSE(source.hasListeners());
}

TEST_F(StreamTest, SwitchMapEndsWhenOuterAndInnerHaveEnded) {
  StreamRecorder<int> r(Stream<int>::value(1).switchMap([](int v) { return Stream<int>::value(v + 1); }));
  scheduler.runUntilIdle();
  EXPECT_THAT(r.events, ElementsAre("v:2", "done"));
}

TEST_F(StreamTest, StartWithYieldsTheFirstValueBeforeTheSource) {
  ReplayingSubject<int> replay(5);
  StreamRecorder<int> r(replay.stream().startWith(0));
  scheduler.runUntilIdle();
  replay.add(6);
  scheduler.runUntilIdle();
  EXPECT_THAT(r.values, ElementsAre(0, 5, 6));
}

TEST_F(StreamTest, ScanYieldsEachAccumulatorButNotTheSeed) {
  StreamRecorder<int> r(source.stream().scan(100, [](int acc, int v) { return acc + v; }));
  scheduler.runUntilIdle();
  EXPECT_TRUE(r.values.empty());
  for (int v : {1, 2, 3}) source.add(v);
  scheduler.runUntilIdle();
  EXPECT_THAT(r.values, ElementsAre(101, 103, 106));
}

TEST_F(StreamTest, TakeEndsAfterNValuesAndLeavesTheSource) {
  StreamRecorder<int> r(source.stream().take(2));
  for (int v : {1, 2, 3}) source.add(v);
  scheduler.runUntilIdle();
  EXPECT_THAT(r.events, ElementsAre("v:1", "v:2", "done"));
  EXPECT_FALSE(source.hasListeners());
}

TEST_F(StreamTest, DistinctSkipsRepeatsOfThePreviousValueOnly) {
  StreamRecorder<int> r(source.stream().distinct());
  for (int v : {1, 1, 2, 2, 1}) source.add(v);
  scheduler.runUntilIdle();
  EXPECT_THAT(r.values, ElementsAre(1, 2, 1));
}

TEST_F(StreamTest, TimeoutAddsAnErrorAfterSilenceAndWatchesAgain) {
  StreamRecorder<int> r(source.stream().timeout(1s));
  scheduler.advanceBy(999ms);
  EXPECT_TRUE(r.errors.empty());
  scheduler.advanceBy(1ms);
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].code, "timeout");
  source.add(1);
  scheduler.advanceBy(999ms);
  EXPECT_EQ(r.errors.size(), 1u);
  scheduler.advanceBy(1ms);
  EXPECT_EQ(r.errors.size(), 2u);
}

TEST_F(StreamTest, TimeoutStopsWatchingWhenTheSourceEnds) {
  StreamRecorder<int> r(Stream<int>::value(1).timeout(1s));
  scheduler.advanceBy(5s);
  EXPECT_THAT(r.events, ElementsAre("v:1", "done"));
}

TEST_F(StreamTest, RetryResubscribesAtOnceAndAfterCountRetriesYieldsAllErrors) {
  int attempts = 0;
  Stream<int> failing([&](Observer<int> down) {
    ++attempts;
    return Stream<int>::fromFuture(Future<int>::failed(Error("x", "fail " + std::to_string(attempts)))).subscribe(down);
  });
  StreamRecorder<int> r(failing.retry(5));
  scheduler.runUntilIdle();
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
  EXPECT_THAT(r.events, ElementsAre("v:42", "done"));
}

TEST_F(StreamTest, RetryKeepsTheNextAttemptWhenOneFailsInsideItsSubscribe) {
  int attempts = 0;
  // The first attempt fails before its subscribe returns; the second waits for the source.
  Stream<int> failsAtOnce([&](Observer<int> down) {
    if (++attempts == 1) {
      down.error(Error("x", "refused"));
      return Subscription();
    }
    return source.stream().first().subscribe(down);
  });
  StreamRecorder<int> r(failsAtOnce.retry(5));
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
  scheduler.advanceBy(2s);
  EXPECT_EQ(attempts, 3);
  r.cancel();
  scheduler.advanceBy(10s);
  EXPECT_EQ(attempts, 3);
  EXPECT_TRUE(r.errors.empty());
  EXPECT_FALSE(source.hasListeners());
}

TEST_F(StreamTest, ListenWithCancelOnErrorStopsAtTheFirstError) {
  StreamRecorder<int> r(source.stream().mapNotNull([](int v) -> std::optional<int> {
    if (v < 0) throw std::runtime_error("neg");
    return v;
  }),
                        /*cancelOnError=*/true);
  for (int v : {1, -1, 2, -2}) source.add(v);
  scheduler.runUntilIdle();
  EXPECT_THAT(r.events, ElementsAre("v:1", "e:neg"));
  EXPECT_FALSE(source.hasListeners());
}

TEST_F(StreamTest, PeriodicTicksEveryPeriodStartingOnePeriodAfterListen) {
  std::vector<Duration> at;
  auto sub = periodic(500ms).listen([&](std::int64_t) { at.push_back(scheduler.now()); });
  scheduler.advanceBy(1600ms);
  EXPECT_THAT(at, ElementsAre(500ms, 1000ms, 1500ms));
  sub.cancel();
  scheduler.advanceBy(2s);
  EXPECT_EQ(at.size(), 3u);
}

TEST_F(StreamTest, DelayedYieldsOnceAfterTheDelayUnlessCancelled) {
  StreamRecorder<int> r(Stream<int>::delayed(1s, 9));
  scheduler.advanceBy(999ms);
  EXPECT_TRUE(r.events.empty());
  scheduler.advanceBy(1ms);
  EXPECT_THAT(r.events, ElementsAre("v:9", "done"));
  StreamRecorder<int> cancelled(Stream<int>::delayed(1s, 9));
  cancelled.cancel();
  scheduler.advanceBy(2s);
  EXPECT_TRUE(cancelled.events.empty());
}

TEST_F(StreamTest, CombineLatestWaitsForBothThenYieldsOnEither) {
  ForwardingSubject<int> other;
  std::vector<std::string> seen;
  auto sub = combineLatest(source.stream(), other.stream(), [](int a, int b) { return std::to_string(a) + "/" + std::to_string(b); })
                 .listen([&](const std::string& s) { seen.push_back(s); });
  source.add(1);
  source.add(2);
  scheduler.runUntilIdle();
  EXPECT_TRUE(seen.empty());
  other.add(10);
  scheduler.runUntilIdle();
  source.add(3);
  other.add(11);
  scheduler.runUntilIdle();
  EXPECT_THAT(seen, ElementsAre("2/10", "3/10", "3/11"));
}

}  // namespace
}  // namespace mix
