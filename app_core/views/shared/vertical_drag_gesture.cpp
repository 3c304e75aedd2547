#include "app_core/views/shared/vertical_drag_gesture.h"

#include <QGraphicsSceneMouseEvent>
#include <QGuiApplication>
#include <QStyleHints>
#include <cmath>

namespace mix {

namespace {

// A mouse event made from a touch (by Qt or by the system) comes from a
// finger, which cannot hold still to two pixels.
qreal slopFor(const QGraphicsSceneMouseEvent* event) {
  if (event->source() == Qt::MouseEventNotSynthesized) return VerticalDragGesture::mouseSlop;
  return QGuiApplication::styleHints()->startDragDistance();
}

}  // namespace

void VerticalDragGesture::track(QGraphicsSceneMouseEvent* event) {
  down_ = true;
  dragging_ = false;
  slop_ = slopFor(event);
  downScreenPos_ = event->screenPos();
  lastPos_ = event->pos();
}

bool VerticalDragGesture::press(QGraphicsSceneMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return false;
  track(event);
  if (handlers_.onDown) handlers_.onDown(event->pos());
  return true;
}

bool VerticalDragGesture::doubleClick(QGraphicsSceneMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return false;
  track(event);
  if (handlers_.onDoubleClick) handlers_.onDoubleClick();
  return true;
}

bool VerticalDragGesture::move(QGraphicsSceneMouseEvent* event) {
  if (!down_) return false;
  const QPointF pos = event->pos();
  if (!dragging_) {
    // The slop is in screen pixels, whatever the view's scale.
    const qreal travel = std::abs(event->screenPos().y() - downScreenPos_.y());
    if (travel < slop_) return true;
    dragging_ = true;
    // Start counting where the pointer crossed the slop: the share of the
    // movement in item units that lies past it.
    if (travel > 0) lastPos_.ry() += (pos.y() - lastPos_.y()) * (slop_ / travel);
    if (handlers_.onStart) handlers_.onStart();
  }
  const qreal dy = pos.y() - lastPos_.y();
  lastPos_ = pos;
  if (handlers_.onUpdate) handlers_.onUpdate(pos, dy);
  return true;
}

bool VerticalDragGesture::release(QGraphicsSceneMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !down_) return false;
  down_ = false;
  dragging_ = false;
  if (handlers_.onEnd) handlers_.onEnd();
  return true;
}

void VerticalDragGesture::cancel() {
  if (!down_) return;
  down_ = false;
  dragging_ = false;
  if (handlers_.onEnd) handlers_.onEnd();
}

}  // namespace mix
