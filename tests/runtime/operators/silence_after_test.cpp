/*
 * Checks when a one-second silence watch yields its true, in virtual time. A table of cases feeds
 * the source at set times and compares the times at which values come out; a separate test covers
 * errors and cancelling.
 */
#include "runtime/reactive/operators/silence_after.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "runtime/stream_test.h"

namespace mix {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using test::StreamRecorder;
using test::StreamTest;

struct SilenceCase {
  // Becomes part of the test's name, so it must be unique and hold just letters, digits or
  // underscores.
  const char* name;
  // Times from the start of the test, not gaps, and in rising order, since the clock moves forward
  // to each in turn.
  std::vector<Duration> valuesAt;
  std::vector<Duration> expectedAt;
};

class SilenceAfterTest : public StreamTest, public ::testing::WithParamInterface<SilenceCase> {};

// Feeds the source at the given times and notes when a true comes out, on a
// watch of one second.
TEST_P(SilenceAfterTest, YieldsTrueOnceTheTimeoutHasPassedSinceTheLatestValue) {
  std::vector<Duration> yieldedAt;
  auto sub = silenceAfter(source.stream(), 1s).listen([&](const bool& v) {
    EXPECT_TRUE(v);
    yieldedAt.push_back(scheduler.now());
  });
  for (Duration at : GetParam().valuesAt) {
    scheduler.advanceBy(at - scheduler.now());
    source.add(1);
  }
  // Ten seconds outlast the watch many times over, so a second true for the same silence would
  // show up here.
  scheduler.advanceBy(10s);
  EXPECT_THAT(yieldedAt, ElementsAreArray(GetParam().expectedAt));
}

// In the last case the value at 1500ms starts a watch that the one at 1600ms moves on, giving
// 2600ms.
INSTANTIATE_TEST_SUITE_P(
    Cases, SilenceAfterTest,
    ::testing::Values(SilenceCase{"NothingBeforeTheFirstValue", {}, {}},
                      SilenceCase{"OneValue", {0ms}, {1000ms}},
                      // The timer set by the first value comes due early and is moved on.
                      SilenceCase{"ABurstCountsFromItsLastValue", {0ms, 400ms, 800ms}, {1800ms}},
                      SilenceCase{"AValueJustBeforeTheDueTime", {0ms, 999ms}, {1999ms}},
                      SilenceCase{"OnceForEachSilence", {0ms, 1500ms, 1600ms}, {1000ms, 2600ms}}),
    [](const ::testing::TestParamInfo<SilenceCase>& c) { return c.param.name; });

TEST_F(StreamTest, SilenceAfterPassesOnErrorsAndACancelStopsTheWatch) {
  StreamRecorder<bool> r(silenceAfter(source.stream(), 1s));
  source.add(1);
  source.addError(Error("x", "boom"));
  // Half a second is less than the timeout, so the watch begun by the value is still pending when
  // the cancel comes.
  scheduler.advanceBy(500ms);
  EXPECT_THAT(r.events, ElementsAre("e:boom"));
  r.cancel();
  EXPECT_FALSE(source.hasListeners());
  scheduler.advanceBy(5s);
  EXPECT_THAT(r.events, ElementsAre("e:boom"));
}

}  // namespace
}  // namespace mix
