#include "runtime/reactive/stream.h"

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

TEST_F(StreamTest, ListenWithCancelOnErrorStopsAtTheFirstError) {
  StreamRecorder<int> r(source.stream().mapNotNull([](int v) -> std::optional<int> {
    if (v < 0) throw std::runtime_error("neg");
    return v;
  }),
                        /*cancelOnError=*/true);
  for (int v : {1, -1, 2, -2}) source.add(v);
  scheduler.runUntilIdle();
  EXPECT_THAT(r.events, ElementsAre("v:1", "e:neg"));
  EXPECT_FALSE(source.hasListeners());
}

}  // namespace
}  // namespace mix
