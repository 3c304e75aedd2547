#pragma once

// Messages as the interface sends them, and readable printing of the
// protocol records in test failures.

#include <ostream>
#include <variant>

#include "app_core/models/global_setting_dump.h"
#include "app_core/models/midi/sys_ex.h"
#include "app_core/models/parameter_change.h"

namespace mix::samples {

// An identity reply from the first family member with version "1.00".
inline MidiBytes identityReply() {
  return {0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, 0x72, 0x00, 0x08, 0x00, 0x31, 0x2E, 0x30, 0x30, 0xF7};
}

inline MidiBytes withByte(MidiBytes msg, std::size_t index, int value) {
  msg.at(index) = value;
  return msg;
}

// Device-specific message F0 52 00 00 <functionCode> <data...> F7, written out
// by hand so the tests do not lean on the builders they check.
inline MidiBytes deviceMessage(int functionCode, const MidiBytes& data) {
  MidiBytes msg{0xF0, 0x52, 0x00, 0x00, functionCode};
  msg.insert(msg.end(), data.begin(), data.end());
  msg.push_back(0xF7);
  return msg;
}

inline MidiBytes parameterChangeMessage(int parameterCode, const MidiBytes& payload) {
  MidiBytes data{parameterCode};
  data.insert(data.end(), payload.begin(), payload.end());
  return deviceMessage(0x31, data);
}

// A peak message for `channels` channels: channel c has positive peak
// 1000 + c and negative peak 2000 + c; levels 100 and 90.
inline MidiBytes peakMessage(int channels) {
  MidiBytes payload;
  for (int c = 0; c < channels; ++c) {
    const int pos = 1000 + c;
    const int neg = 2000 + c;
    payload.insert(payload.end(), {pos % 128, pos / 128, neg % 128, neg / 128});
  }
  payload.insert(payload.end(), {100, 90});
  return parameterChangeMessage(10, payload);
}

// A dump whose setting bytes count up from `first`, so every position is
// distinguishable.
inline MidiBytes dumpMessage(int settingCount, int first = 1) {
  MidiBytes data{settingCount, 0x00};
  for (int i = 0; i < settingCount; ++i) data.push_back(first + i);
  return deviceMessage(0x2A, data);
}

}  // namespace mix::samples

namespace mix {

inline void PrintTo(const IdentityReply& r, std::ostream* os) {
  *os << "IdentityReply{" << r.deviceId << ", " << r.manufacturerId << ", " << r.familyCodeLsb
      << ", " << r.familyCodeMsb << ", " << r.memberCodeLsb << ", " << r.memberCodeMsb << ", \""
      << r.version << "\"}";
}

inline void PrintTo(const ParameterChangeData& data, std::ostream* os) {
  struct Printer {
    std::ostream* os;
    void operator()(const CommonSettingData& d) const { *os << "CommonSettingData{" << d.value << "}"; }
    void operator()(const ChannelSettingData& d) const {
      *os << "ChannelSettingData{value " << d.value << ", channel " << d.channel << "}";
    }
    void operator()(const CommonCommandData&) const { *os << "CommonCommandData{}"; }
    void operator()(const ChannelCommandData& d) const {
      *os << "ChannelCommandData{" << d.channel << "}";
    }
    void operator()(const WavePeakData& d) const {
      *os << "WavePeakData{[";
      for (const auto& w : d.waves) *os << "(" << w.positivePeak << "," << w.negativePeak << ")";
      *os << "], " << d.levelLeft << ", " << d.levelRight << "}";
    }
  };
  std::visit(Printer{os}, data);
}

inline void PrintTo(const ParameterChange& c, std::ostream* os) {
  *os << c.parameter << " ";
  PrintTo(c.data, os);
}

inline void PrintTo(const GlobalSettingDump& d, std::ostream* os) {
  *os << "{";
  for (const auto& [key, value] : d.settings()) *os << key << ": " << value << ", ";
  *os << "}";
}

}  // namespace mix
