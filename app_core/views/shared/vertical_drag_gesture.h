#pragma once

#include <QPointF>
#include <functional>

class QGraphicsSceneMouseEvent;

namespace mix {

// Turns an item's left-button mouse events into the gestures its controls
// react to: pointer down, a vertical drag once the pointer has moved past the
// slop up or down (sideways movement never starts one), the release or lost
// grab that ends either, and the platform's double click.
class VerticalDragGesture {
public:
  // The slop of a precise pointer, in device-independent pixels: enough to
  // tell a click with a shaky hand from a drag, small enough that a trim of
  // one step is a small movement. Touch keeps the platform's larger distance.
  static constexpr qreal mouseSlop = 2;

  struct Handlers {
    std::function<void(QPointF position)> onDown;
    std::function<void()> onStart;
    // `dy`: vertical movement since the previous update, positive downwards;
    // the first update carries only the travel past the slop, so the slop
    // adds nothing to the value.
    std::function<void(QPointF position, qreal dy)> onUpdate;
    // Release, after a drag or without one, or the grab lost while held.
    std::function<void()> onEnd;
    std::function<void()> onDoubleClick;
  };

  explicit VerticalDragGesture(Handlers handlers) : handlers_(std::move(handlers)) {}

  // Each returns whether the event was taken (the item accepts it then).
  bool press(QGraphicsSceneMouseEvent* event);
  bool move(QGraphicsSceneMouseEvent* event);
  bool release(QGraphicsSceneMouseEvent* event);
  bool doubleClick(QGraphicsSceneMouseEvent* event);
  // The item lost the mouse while held (disabled, hidden, removed, another
  // grab): the release will never come, so the gesture ends here as if it
  // had. Nothing happens when no press is held.
  void cancel();

  bool dragging() const { return dragging_; }

private:
  void track(QGraphicsSceneMouseEvent* event);

  Handlers handlers_;
  bool down_ = false;
  bool dragging_ = false;
  qreal slop_ = mouseSlop;
  QPointF downScreenPos_;
  QPointF lastPos_;
};

}  // namespace mix
