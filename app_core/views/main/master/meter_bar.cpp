#include "app_core/views/main/master/meter_bar.h"

#include <algorithm>

namespace mix {

MeterBar MeterBar::of(double width, int level) {
  MeterBar bar;
  bar.zoneBoundary = width * greenShare;
  const double lit = width * proportion(level);
  const double green = std::min(bar.zoneBoundary, lit);
  // A negative level lights nothing rather than a bar of negative width.
  bar.greenWidth = std::max(0.0, green);
  bar.amberWidth = std::max(0.0, std::min(width - bar.zoneBoundary, lit - green));
  return bar;
}

}  // namespace mix
