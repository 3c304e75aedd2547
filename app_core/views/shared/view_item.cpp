#include "app_core/views/shared/view_item.h"

namespace mix {

ViewItem::ViewItem(QGraphicsItem* parent) : QGraphicsObject(parent) {}

void ViewItem::setSize(QSizeF size) {
  if (size == size_) return;
  prepareGeometryChange();
  size_ = size;
  resized();
  update();
}

void ViewItem::setGeometry(const QRectF& rect) {
  setPos(rect.topLeft());
  setSize(rect.size());
}

void ViewItem::paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) {}

}  // namespace mix
