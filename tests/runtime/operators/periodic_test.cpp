/*
 * Checks on virtual time that a periodic stream ticks at whole periods after the listen, with no
 * tick at once, and stops when cancelled.
 */
#include "runtime/reactive/operators/periodic.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime/stream_test.h"

namespace mix {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using test::StreamTest;

TEST_F(StreamTest, PeriodicTicksEveryPeriodStartingOnePeriodAfterListen) {
  std::vector<Duration> at;
  auto sub = periodic(500ms).listen([&](std::int64_t) { at.push_back(scheduler.now()); });
  // Ends between the ticks at 1500ms and 2000ms.
  scheduler.advanceBy(1600ms);
  EXPECT_THAT(at, ElementsAre(500ms, 1000ms, 1500ms));
  sub.cancel();
  scheduler.advanceBy(2s);
  EXPECT_EQ(at.size(), 3u);
}

}  // namespace
}  // namespace mix
