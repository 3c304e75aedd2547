#pragma once

#include <QLineF>
#include <QRectF>
#include <optional>

namespace mix {

// An arc on the canvas: degrees clockwise from 3 o'clock (y points down).
struct ArcSpan {
  double start = 0;
  double sweep = 0;
  bool operator==(const ArcSpan&) const = default;
};

// What the dial's ring shows for a position: the black track, the light
// value arc and, on pan dials, the centre tick.
struct DialRing {
  static constexpr double strokeWidth = 4.5;
  static constexpr double tickWidth = 0.5;
  static constexpr double trackStart = 135;
  static constexpr double trackSweep = 270;

  // The position as a share of the travel, clamped to 0..1.
  static double ratio(int value);
  // The knob's rotation, degrees clockwise from upright.
  static double knobAngle(double ratio);

  static DialRing of(QSizeF canvas, bool bipolar, double ratio);

  QRectF arcRect;
  ArcSpan track;
  // None when the arc has no length (level at 0, pan at the centre).
  std::optional<ArcSpan> value;
  std::optional<QLineF> tick;
};

}  // namespace mix
