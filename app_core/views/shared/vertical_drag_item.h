#pragma once

#include <QCursor>
#include <QEvent>
#include <QGraphicsItem>
#include <QGraphicsSceneMouseEvent>
#include <utility>

#include "app_core/views/shared/vertical_drag_gesture.h"

namespace mix {

// An item that takes the left button under a pointing hand and hands its
// mouse events to a VerticalDragGesture. `Base` is the item it is otherwise
// (QGraphicsItem, ViewItem), built with the parent alone.
template <class Base>
class VerticalDragItem : public Base {
public:
  explicit VerticalDragItem(VerticalDragGesture::Handlers handlers, QGraphicsItem* parent = nullptr)
      : Base(parent), gesture_(std::move(handlers)) {
    this->setCursor(Qt::PointingHandCursor);
    this->setAcceptedMouseButtons(Qt::LeftButton);
  }

protected:
  void mousePressEvent(QGraphicsSceneMouseEvent* e) override { e->setAccepted(gesture_.press(e)); }
  void mouseMoveEvent(QGraphicsSceneMouseEvent* e) override { e->setAccepted(gesture_.move(e)); }
  void mouseReleaseEvent(QGraphicsSceneMouseEvent* e) override { e->setAccepted(gesture_.release(e)); }
  void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* e) override { e->setAccepted(gesture_.doubleClick(e)); }
  // Disabled, hidden or removed while held: no release will come.
  bool sceneEvent(QEvent* e) override {
    if (e->type() == QEvent::UngrabMouse) gesture_.cancel();
    return Base::sceneEvent(e);
  }

private:
  VerticalDragGesture gesture_;
};

}  // namespace mix
