/*
 * Checks how bytes are formatted for the log, and that nested captures each collect their own
 * lines.
 */
#include "runtime/debug_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace mix {
namespace {

TEST(DebugLog, FormatsBytesAsABracketedDecimalList) {
  EXPECT_EQ(formatBytes({240, 82, 0, 0, 49, 11, 247}), "[240, 82, 0, 0, 49, 11, 247]");
  EXPECT_EQ(formatBytes({}), "[]");
  EXPECT_EQ(formatBytes({5}), "[5]");
}

TEST(DebugLog, CaptureCollectsLinesAndRestoresThePreviousSink) {
  LogCapture outer;
  {
    LogCapture inner;
    debugLog("one");
    EXPECT_THAT(inner.lines(), ::testing::ElementsAre("one"));
  }
  // With the inner capture destroyed, lines go to the outer one again, which never saw "one".
  debugLog("two");
  EXPECT_THAT(outer.lines(), ::testing::ElementsAre("two"));
}

}  // namespace
}  // namespace mix
