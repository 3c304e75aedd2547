#pragma once

#include <cstdint>

#include "app_core/models/midi/sys_ex.h"
#include "tools/kr_sim/sim_options.h"

namespace mix {

// The wave peak messages of a running interface: a slowly swelling signal
// on each channel, master levels that follow it, and now and then a level
// of 127 so that the clip indicators light up. A pure function of the tick,
// so it can be checked without a clock.
class SimPeakGenerator {
public:
  SimPeakGenerator(SimModel model, int ticksPerSecond);

  // The parameter change message of this tick (ticks count from 0).
  MidiBytes message(std::uint64_t tick) const;

private:
  SimModel model_;
  int ticksPerSecond_;
};

}  // namespace mix
