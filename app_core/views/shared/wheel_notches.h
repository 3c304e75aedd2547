#pragma once

class QGraphicsSceneWheelEvent;

namespace mix {

// Turns wheel input into whole notches. A classic wheel sends 120 angle
// units a notch; high-resolution wheels send fractions of that and
// touchpads send pixels, so both are added up and only whole notches come
// out, the rest carried to the next event.
class WheelNotches {
public:
  static constexpr int angleUnitsPerNotch = 120;
  // A touchpad's worth of one notch: about one line of text under the
  // fingers, so a short swipe turns a control a few steps, not dozens.
  static constexpr int pixelsPerNotch = 20;

  // Whole notches in the event, positive for up and right, negative for
  // down and left. A touchpad's "natural" direction is undone first, so
  // moving the fingers up increases as a wheel turned up does.
  int take(const QGraphicsSceneWheelEvent& event);

private:
  int angle_ = 0;
  int pixels_ = 0;
};

}  // namespace mix
