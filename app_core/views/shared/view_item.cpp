#include "app_core/views/shared/view_item.h"

#include <QPaintEngine>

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

QRegion ViewItem::exposedParts(QPainter& painter, const QRectF& bounds) {
  QPaintEngine* engine = painter.paintEngine();
  // Only a plain painter: a clip of its own, or a turned or scaled-down
  // device, is left as it is.
  if (!engine || painter.hasClipping() || painter.deviceTransform().type() > QTransform::TxScale) return {};
  const QRegion system = engine->systemClip();
  if (system.rectCount() <= 1) return {};
  return system & painter.deviceTransform().mapRect(bounds).toAlignedRect();
}

}  // namespace mix
