/*
 * Checks that map passes each value through the function, one result per value and in the same
 * order: 1, 2, 3 become 10, 20, 30.
 */
#include "runtime/reactive/operators/map.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runtime/stream_test.h"

namespace mix {
namespace {

using ::testing::ElementsAre;
using test::StreamRecorder;
using test::StreamTest;

TEST_F(StreamTest, MapYieldsTheFunctionOfEachValue) {
  StreamRecorder<int> mapped(source.stream().map([](int v) { return v * 10; }));
  for (int v : {1, 2, 3}) source.add(v);
  scheduler.runUntilIdle();
  EXPECT_THAT(mapped.values, ElementsAre(10, 20, 30));
}

}  // namespace
}  // namespace mix
