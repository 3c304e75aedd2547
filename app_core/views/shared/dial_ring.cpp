/*
 * Computes the geometry of a dial's ring from its canvas size and position, without painting. The
 * ring's diameter is the canvas height, centred across the width.
 */
#include "app_core/views/shared/dial_ring.h"

#include <algorithm>
#include <cmath>

namespace mix {

double DialRing::ratio(int value) { return std::clamp(value, 0, 100) / 100.0; }

double DialRing::knobAngle(double ratio) { return -135.0 + 270.0 * ratio; }

DialRing DialRing::of(QSizeF canvas, bool bipolar, double ratio) {
  const double w = canvas.width();
  const double h = canvas.height();
  DialRing ring;
  ring.arcRect = QRectF((w - h) / 2, 2, h, h);
  ring.track = {trackStart, trackSweep};
  if (!bipolar) {
    const double sweep = trackSweep * ratio;
    if (sweep > 0) ring.value = ArcSpan{trackStart, sweep};
    return ring;
  }
  // The tick crosses the whole stroke at the ring's top point (w/2, 2).
  ring.tick = QLineF(w / 2, 2 - strokeWidth / 2, w / 2, 2 + strokeWidth / 2);
  const double sweep = trackSweep * std::abs(0.5 - ratio);
  // The arc runs between the position and the top, 270 degrees: ratio 0.25 starts at 202.5 and
  // 0.75 at 270, both sweeping 67.5.
  if (sweep > 0) ring.value = ArcSpan{std::min(trackStart + trackSweep * ratio, 270.0), sweep};
  return ring;
}

}  // namespace mix
