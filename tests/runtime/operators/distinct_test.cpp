/*
 * Checks that distinct compares each value with the one just before it: in 1, 1, 2, 2, 1 the last
 * 1 passes again.
 */
#include "runtime/reactive/operators/distinct.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runtime/stream_test.h"

namespace mix {
namespace {

using ::testing::ElementsAre;
using test::StreamRecorder;
using test::StreamTest;

TEST_F(StreamTest, DistinctSkipsRepeatsOfThePreviousValueOnly) {
  StreamRecorder<int> r(source.stream().distinct());
  for (int v : {1, 1, 2, 2, 1}) source.add(v);
  scheduler.runUntilIdle();
  EXPECT_THAT(r.values, ElementsAre(1, 2, 1));
}

}  // namespace
}  // namespace mix
