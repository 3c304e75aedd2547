#pragma once

namespace mix {

// The two master output levels of one report, 0..127; 127 means clip.
struct LevelMeterData {
  int left = 0;
  int right = 0;
  bool operator==(const LevelMeterData&) const = default;
};

}  // namespace mix
