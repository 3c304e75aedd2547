#pragma once

#include <QPointF>
#include <functional>

class QGraphicsSceneMouseEvent;

namespace mix {

// Turns an item's left-button mouse events into the gestures its controls
// react to: pointer down, a vertical drag once the pointer has moved the
// platform's drag distance up or down (sideways movement never starts one),
// the release that ends either, and the platform's double click.
class VerticalDragGesture {
public:
  struct Handlers {
    std::function<void(QPointF position)> onDown;
    std::function<void()> onStart;
    // `dy`: vertical movement since the previous update, positive downwards;
    // the first update carries the whole movement since the press, so a drag
    // loses nothing to the threshold.
    std::function<void(QPointF position, qreal dy)> onUpdate;
    // Release, after a drag or without one.
    std::function<void()> onEnd;
    std::function<void()> onDoubleClick;
  };

  explicit VerticalDragGesture(Handlers handlers) : handlers_(std::move(handlers)) {}

  // Each returns whether the event was taken (the item accepts it then).
  bool press(QGraphicsSceneMouseEvent* event);
  bool move(QGraphicsSceneMouseEvent* event);
  bool release(QGraphicsSceneMouseEvent* event);
  bool doubleClick(QGraphicsSceneMouseEvent* event);

  bool dragging() const { return dragging_; }

private:
  void track(QGraphicsSceneMouseEvent* event);

  Handlers handlers_;
  bool down_ = false;
  bool dragging_ = false;
  QPointF downScreenPos_;
  QPointF lastPos_;
};

}  // namespace mix
