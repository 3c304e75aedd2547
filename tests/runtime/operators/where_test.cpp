/*
 * Feeds odd and even values through a filter and checks that the odd ones are dropped while the
 * even one arrives unchanged.
 */
#include "runtime/reactive/operators/where.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runtime/stream_test.h"

namespace mix {
namespace {

using ::testing::ElementsAre;
using test::StreamRecorder;
using test::StreamTest;

TEST_F(StreamTest, WherePassesOnOnlyTheValuesThatHold) {
  StreamRecorder<int> even(source.stream().where([](int v) { return v % 2 == 0; }));
  for (int v : {1, 2, 3}) source.add(v);
  scheduler.runUntilIdle();
  EXPECT_THAT(even.values, ElementsAre(2));
}

}  // namespace
}  // namespace mix
