/*
 * Checks how switchMap moves between inner streams: a new outer value drops the inner stream
 * before it, a cancel reaches both levels, and the result ends once both levels have.
 */
#include "runtime/reactive/operators/switch_map.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runtime/stream_test.h"

namespace mix {
namespace {

using ::testing::ElementsAre;
using test::StreamRecorder;
using test::StreamTest;

TEST_F(StreamTest, SwitchMapDropsThePreviousInnerStream) {
  ForwardingSubject<int> innerA, innerB;
  StreamRecorder<int> r(source.stream().switchMap([&](int v) { return v == 1 ? innerA.stream() : innerB.stream(); }));
  source.add(1);
  scheduler.runUntilIdle();
  innerA.add(10);
  scheduler.runUntilIdle();
  source.add(2);
  scheduler.runUntilIdle();
  // The switch to innerB has already happened, so 11 must vanish and 20 come through.
  innerA.add(11);
  innerB.add(20);
  scheduler.runUntilIdle();
  EXPECT_THAT(r.values, ElementsAre(10, 20));
  // Dropping means unsubscribing, not just ignoring values.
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

}  // namespace
}  // namespace mix
