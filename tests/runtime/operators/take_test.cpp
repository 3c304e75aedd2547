/*
 * Feeds a source more values than take lets through and checks both the end and the unsubscribing.
 */
#include "runtime/reactive/operators/take.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runtime/stream_test.h"

namespace mix {
namespace {

using ::testing::ElementsAre;
using test::StreamRecorder;
using test::StreamTest;

TEST_F(StreamTest, TakeEndsAfterNValuesAndLeavesTheSource) {
  StreamRecorder<int> r(source.stream().take(2));
  // All three are published before any is delivered, so the 3 is already waiting when take ends.
  for (int v : {1, 2, 3}) source.add(v);
  scheduler.runUntilIdle();
  EXPECT_THAT(r.events, ElementsAre("v:1", "v:2", "done"));
  EXPECT_FALSE(source.hasListeners());
}

}  // namespace
}  // namespace mix
