#pragma once

#include "app_core/views/main/master/level_meter_data.h"

namespace mix {

// The meter's clip latches: a side lights on a report of the clip level and
// stays lit through lower ones until it is cleared or the data goes away.
struct PeekIndicators {
  static constexpr int clipLevel = 127;

  bool left = false;
  bool right = false;

  // Evaluated on every build of the meter.
  void update(bool noData, const LevelMeterData& data);
  void clear() { left = right = false; }
  bool operator==(const PeekIndicators&) const = default;
};

}  // namespace mix
