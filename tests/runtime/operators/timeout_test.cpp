/*
 * Checks in virtual time that timeout reports each silence as an error without ending the stream,
 * and that the end of the source stops the watch.
 */
#include "runtime/reactive/operators/timeout.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runtime/stream_test.h"

namespace mix {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using test::StreamRecorder;
using test::StreamTest;

TEST_F(StreamTest, TimeoutAddsAnErrorAfterSilenceAndWatchesAgain) {
  StreamRecorder<int> r(source.stream().timeout(1s));
  scheduler.advanceBy(999ms);
  EXPECT_TRUE(r.errors.empty());
  scheduler.advanceBy(1ms);
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].code, "timeout");
  // Published at 1000ms, it starts a new second: still one error at 1999ms, the second at 2000ms.
  source.add(1);
  scheduler.advanceBy(999ms);
  EXPECT_EQ(r.errors.size(), 1u);
  scheduler.advanceBy(1ms);
  EXPECT_EQ(r.errors.size(), 2u);
}

TEST_F(StreamTest, TimeoutStopsWatchingWhenTheSourceEnds) {
  StreamRecorder<int> r(Stream<int>::value(1).timeout(1s));
  // Long enough for several timeouts, had the watch gone on.
  scheduler.advanceBy(5s);
  EXPECT_THAT(r.events, ElementsAre("v:1", "done"));
}

}  // namespace
}  // namespace mix
