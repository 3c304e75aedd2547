#include "app_core/views/shared/wheel_notches.h"

#include <QGraphicsSceneWheelEvent>

namespace mix {

int WheelNotches::take(const QGraphicsSceneWheelEvent& event) {
  const bool horizontal = event.orientation() == Qt::Horizontal;
  // Qt counts a turn to the left as positive; the controls grow to the right.
  const int sign = (horizontal ? -1 : 1) * (event.isInverted() ? -1 : 1);
  const QPoint pixels = event.pixelDelta();
  // Where pixels come, the angle is made up from them: counting both would
  // count every swipe twice.
  if (!pixels.isNull()) {
    pixels_ += sign * (horizontal ? pixels.x() : pixels.y());
    const int notches = pixels_ / pixelsPerNotch;
    pixels_ -= notches * pixelsPerNotch;
    return notches;
  }
  angle_ += sign * event.delta();
  const int notches = angle_ / angleUnitsPerNotch;
  angle_ -= notches * angleUnitsPerNotch;
  return notches;
}

}  // namespace mix
