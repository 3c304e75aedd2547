/*
 * Checks that combineLatest stays silent until both streams have yielded, then yields on each new
 * value from either, paired with the latest of the other.
 */
#include "runtime/reactive/operators/combine_latest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/stream_test.h"

namespace mix {
namespace {

using ::testing::ElementsAre;
using test::StreamTest;

TEST_F(StreamTest, CombineLatestWaitsForBothThenYieldsOnEither) {
  ForwardingSubject<int> other;
  std::vector<std::string> seen;
  auto sub = combineLatest(source.stream(), other.stream(), [](int a, int b) { return std::to_string(a) + "/" + std::to_string(b); })
                 .listen([&](const std::string& s) { seen.push_back(s); });
  source.add(1);
  // Replaces the 1, which therefore appears in no result.
  source.add(2);
  scheduler.runUntilIdle();
  EXPECT_TRUE(seen.empty());
  other.add(10);
  scheduler.runUntilIdle();
  source.add(3);
  other.add(11);
  scheduler.runUntilIdle();
  EXPECT_THAT(seen, ElementsAre("2/10", "3/10", "3/11"));
}

}  // namespace
}  // namespace mix
