/*
 * Checks that a delayed stream yields its value and ends exactly when the delay is over, not a
 * millisecond before, and that cancelling in time leaves neither a value nor an end event.
 */
#include "runtime/reactive/operators/delayed.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runtime/stream_test.h"

namespace mix {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using test::StreamRecorder;
using test::StreamTest;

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

}  // namespace
}  // namespace mix
