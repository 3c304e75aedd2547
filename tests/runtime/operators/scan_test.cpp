/*
 * Runs a running sum over a hand-fed source in virtual time and checks that each total comes out
 * while the seed does not.
 */
#include "runtime/reactive/operators/scan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runtime/stream_test.h"

namespace mix {
namespace {

using ::testing::ElementsAre;
using test::StreamRecorder;
using test::StreamTest;

TEST_F(StreamTest, ScanYieldsEachAccumulatorButNotTheSeed) {
  StreamRecorder<int> r(source.stream().scan(100, [](int acc, int v) { return acc + v; }));
  scheduler.runUntilIdle();
  EXPECT_TRUE(r.values.empty());
  for (int v : {1, 2, 3}) source.add(v);
  scheduler.runUntilIdle();
  // From the seed: 100+1=101, 101+2=103, 103+3=106.
  EXPECT_THAT(r.values, ElementsAre(101, 103, 106));
}

}  // namespace
}  // namespace mix
