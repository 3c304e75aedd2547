/*
 * Builds device reports as vectors with one int per byte. The public builders only lay out their
 * payload; deviceMessage puts the fixed head and function byte before it and F7 after it.
 */
#include "support/device_messages.h"

namespace mix::test {

namespace {

// F0 52 00 00 <function> ... F7: the frame of every device-specific message.
constexpr int parameterChange = 0x31;
constexpr int dump = 0x2A;
constexpr int peakData = 0x0A;

std::vector<int> deviceMessage(int function, std::vector<int> data) {
  std::vector<int> m = {0xF0, 0x52, 0x00, 0x00, function};
  m.insert(m.end(), data.begin(), data.end());
  m.push_back(0xF7);
  return m;
}

}  // namespace

std::vector<int> peakMessage(const std::vector<std::pair<int, int>>& channels, int left, int right) {
  std::vector<int> data = {peakData};
  // Low seven bits go first: a peak of 300 becomes 0x2C, 0x02 (44 + 2 * 128). Bits above the
  // fourteenth are dropped. The master levels below go in unmasked, one element each.
  for (auto [pos, neg] : channels) data.insert(data.end(), {pos & 0x7F, (pos >> 7) & 0x7F, neg & 0x7F, (neg >> 7) & 0x7F});
  data.insert(data.end(), {left, right});
  return deviceMessage(parameterChange, std::move(data));
}

std::vector<int> commonSettingMessage(int code, int value) { return deviceMessage(parameterChange, {code, value}); }

std::vector<int> channelSettingMessage(int code, int channel, int value) {
  return deviceMessage(parameterChange, {code, channel, value});
}

std::vector<int> dumpMessage(const std::vector<int>& settings) {
  std::vector<int> data = {static_cast<int>(settings.size()), 0x00};
  data.insert(data.end(), settings.begin(), settings.end());
  return deviceMessage(dump, std::move(data));
}

}  // namespace mix::test
