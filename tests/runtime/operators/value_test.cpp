/*
 * Checks that a single-value stream delivers nothing during the listen itself, then its value and
 * its end once the scheduler runs.
 */
#include "runtime/reactive/operators/value.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runtime/stream_test.h"

namespace mix {
namespace {

using ::testing::ElementsAre;
using test::StreamRecorder;
using test::StreamTest;

TEST_F(StreamTest, ValueYieldsOnceAsynchronouslyThenEnds) {
  StreamRecorder<int> r(Stream<int>::value(7));
  EXPECT_TRUE(r.events.empty());
  scheduler.runUntilIdle();
  EXPECT_THAT(r.events, ElementsAre("v:7", "done"));
}

}  // namespace
}  // namespace mix
