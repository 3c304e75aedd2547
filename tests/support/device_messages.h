#pragma once

// Device reports built from what they say, for tests that play the
// interface. tests/models/device_messages_test.cpp holds them against the
// hand-written samples.
#include <utility>
#include <vector>

namespace mix::test {

// Peak data of one message: per channel (positive, negative) as 14-bit
// values, then the two master levels.
std::vector<int> peakMessage(const std::vector<std::pair<int, int>>& channels, int left, int right);
// A setting change as the device reports it.
std::vector<int> commonSettingMessage(int code, int value);
std::vector<int> channelSettingMessage(int code, int channel, int value);
// A dump of the given setting bytes, in order.
std::vector<int> dumpMessage(const std::vector<int>& settings);

}  // namespace mix::test
