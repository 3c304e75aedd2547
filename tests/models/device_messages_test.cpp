// The builders that tests use to play the interface, held against the
// messages written out by hand: a slip in a builder would otherwise make the
// screen and service tests agree with a wrong device.
#include "support/device_messages.h"

#include <gtest/gtest.h>

#include "models/message_samples.h"

namespace mix {
namespace {

// samples::peakMessage(n): channel c peaks at 1000 + c and 2000 + c, levels 100 and 90.
std::vector<std::pair<int, int>> samplePeaks(int channels) {
  std::vector<std::pair<int, int>> waves;
  for (int c = 0; c < channels; ++c) waves.emplace_back(1000 + c, 2000 + c);
  return waves;
}

TEST(DeviceMessages, PeaksMatchTheSamples) {
  for (int channels : {0, 1, 4, 8}) {
    SCOPED_TRACE(channels);
    EXPECT_EQ(test::peakMessage(samplePeaks(channels), 100, 90), samples::peakMessage(channels));
  }
}

TEST(DeviceMessages, FourteenBitPeaksSplitLowSevenBitsFirst) {
  EXPECT_EQ(test::peakMessage({{16383, 128}}, 0, 127),
            samples::parameterChangeMessage(10, {0x7F, 0x7F, 0x00, 0x01, 0, 127}));
}

TEST(DeviceMessages, SettingChangesMatchTheSamples) {
  EXPECT_EQ(test::commonSettingMessage(0x05, 1), samples::parameterChangeMessage(0x05, {1}));
  EXPECT_EQ(test::channelSettingMessage(0x04, 2, 0x32), samples::parameterChangeMessage(0x04, {2, 0x32}));
}

TEST(DeviceMessages, DumpsMatchTheSamples) {
  for (int count : {0, 12, 23}) {
    SCOPED_TRACE(count);
    std::vector<int> settings;
    for (int i = 0; i < count; ++i) settings.push_back(1 + i);
    EXPECT_EQ(test::dumpMessage(settings), samples::dumpMessage(count));
  }
}

}  // namespace
}  // namespace mix
