/*
 * Checks that mapNotNull drops values mapped to nullopt and passes on the content of the others.
 * An exception from the mapper becomes an error event in the value's place.
 */
#include "runtime/reactive/operators/map_not_null.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

#include "runtime/stream_test.h"

namespace mix {
namespace {

using ::testing::ElementsAre;
using test::StreamRecorder;
using test::StreamTest;

TEST_F(StreamTest, MapNotNullSkipsTheValuesMappedToNone) {
  StreamRecorder<int> notNull(source.stream().mapNotNull([](int v) -> std::optional<int> {
    if (v == 2) return std::nullopt;
    return v + 100;
  }));
  for (int v : {1, 2, 3}) source.add(v);
  scheduler.runUntilIdle();
  EXPECT_THAT(notNull.values, ElementsAre(101, 103));
}

TEST_F(StreamTest, AThrowingMapperBecomesAnErrorEventAndTheStreamGoesOn) {
  StreamRecorder<int> r(source.stream().mapNotNull([](int v) -> std::optional<int> {
    if (v == 2) throw std::runtime_error("bad byte");
    return v;
  }));
  for (int v : {1, 2, 3}) source.add(v);
  scheduler.runUntilIdle();
  // The 3 still arrives after the error, so one bad value does not end the subscription.
  EXPECT_THAT(r.events, ElementsAre("v:1", "e:bad byte", "v:3"));
}

}  // namespace
}  // namespace mix
