/*
 * Listens to a replaying subject through startWith and checks that the given value precedes even
 * the one replayed.
 */
#include "runtime/reactive/operators/start_with.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runtime/stream_test.h"

namespace mix {
namespace {

using ::testing::ElementsAre;
using test::StreamRecorder;
using test::StreamTest;

TEST_F(StreamTest, StartWithYieldsTheFirstValueBeforeTheSource) {
  // The 5 is there before the listen, so it competes with the 0 for first place.
  ReplayingSubject<int> replay(5);
  StreamRecorder<int> r(replay.stream().startWith(0));
  scheduler.runUntilIdle();
  replay.add(6);
  scheduler.runUntilIdle();
  EXPECT_THAT(r.values, ElementsAre(0, 5, 6));
}

}  // namespace
}  // namespace mix
