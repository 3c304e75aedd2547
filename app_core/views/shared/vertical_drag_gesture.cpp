#include "app_core/views/shared/vertical_drag_gesture.h"

#include <QGraphicsSceneMouseEvent>
#include <QGuiApplication>
#include <QStyleHints>
#include <cmath>

namespace mix {

void VerticalDragGesture::track(QGraphicsSceneMouseEvent* event) {
  down_ = true;
  dragging_ = false;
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
  if (!dragging_) {
    // The threshold is the platform's, in screen pixels, whatever the scale.
    const qreal travel = std::abs(event->screenPos().y() - downScreenPos_.y());
    if (travel < QGuiApplication::styleHints()->startDragDistance()) return true;
    dragging_ = true;
    if (handlers_.onStart) handlers_.onStart();
  }
  const QPointF pos = event->pos();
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

}  // namespace mix
