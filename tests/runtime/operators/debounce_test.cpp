/*
 * Checks, on virtual time, that debounce yields a value only after 500ms without another one, and
 * that cancelling drops a value still waiting.
 */
#include "runtime/reactive/operators/debounce.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runtime/stream_test.h"

namespace mix {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using test::StreamRecorder;
using test::StreamTest;

TEST_F(StreamTest, DebouncePassesOnlyTheLastOfABurstAfterTheQuietTime) {
  StreamRecorder<int> r(source.stream().debounce(500ms));
  source.add(1);
  scheduler.advanceBy(100ms);
  source.add(2);
  // The 2 came at 100ms and restarted the wait, so it is due at 600ms; this stops at 599ms.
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

}  // namespace
}  // namespace mix
