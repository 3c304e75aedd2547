/*
 * Holds an element's size, repaints it and carries two shared painting flags for paint() code to
 * read. A live item's change goes to its ViewScene as a note and a repaint request; a change the
 * scene declines, or one with no such scene, goes through Qt's update(). exposedParts() supplies
 * the rectangles that paintExposed() loops over.
 */
#include "app_core/views/shared/view_item.h"

#include <QPaintEngine>

#include "app_core/views/shared/view_scene.h"

namespace mix {

ViewItem::ViewItem(QGraphicsItem* parent) : QGraphicsObject(parent) {}

ViewItem::~ViewItem() {
  if (!live_) return;
  // The scene's notes hold raw item pointers that its repaint follows, so this one must go while
  // scene() still answers.
  if (auto* s = dynamic_cast<ViewScene*>(scene())) s->forgetLiveItem(this);
}

void ViewItem::setSize(QSizeF size) {
  if (size == size_) return;
  // Qt must hear of the change while boundingRect() still gives the old size.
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

namespace {
// The screen is painted on the event loop's thread only.
bool stillPicture = false;
bool overStillPicture = false;
}  // namespace

void ViewItem::markChanged(const QRectF& rect) {
  if (rect.isEmpty()) return;
  auto* s = live_ ? dynamic_cast<ViewScene*>(scene()) : nullptr;
  if (!s) {
    update(rect);
    return;
  }
  // Noted first, as the deferred repaint reads its areas from the notes.
  s->addLiveChange(this, rect);
  if (!s->repaintInViews(*this, rect)) update(rect);
}

bool ViewItem::drawingStillPicture() { return stillPicture; }

ViewItem::StillPicture::StillPicture() { stillPicture = true; }
// A flag, not a count: the first guard to end clears it, so guards must not nest.
ViewItem::StillPicture::~StillPicture() { stillPicture = false; }

bool ViewItem::paintingOverStillPicture() { return overStillPicture; }

ViewItem::OverStillPicture::OverStillPicture() { overStillPicture = true; }
ViewItem::OverStillPicture::~OverStillPicture() { overStillPicture = false; }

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
