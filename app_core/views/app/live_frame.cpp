#include "app_core/views/app/live_frame.h"

#include <QGraphicsEffect>
#include <QGraphicsItem>
#include <QGraphicsObject>
#include <QGraphicsView>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include "app_core/views/shared/view_item.h"

namespace mix {

namespace {

const ViewItem* asLive(const QGraphicsItem* item) {
  const QGraphicsObject* object = item ? item->toGraphicsObject() : nullptr;
  const auto* view = dynamic_cast<const ViewItem*>(object);
  return view && view->isLive() ? view : nullptr;
}

// Drawn before its parent: the tree's own order no longer holds.
bool stacksBehind(const QGraphicsItem& child) {
  return (child.flags() & QGraphicsItem::ItemStacksBehindParent) || child.zValue() < 0;
}

bool treeStacksInOrder(const QGraphicsItem& item) {
  for (const QGraphicsItem* child : item.childItems()) {
    if (stacksBehind(*child) || !treeStacksInOrder(*child)) return false;
  }
  return true;
}

}  // namespace

bool LiveFrame::paint(QGraphicsView& view, const QRegion& region, ViewScene& scene) {
  const auto& changes = scene.liveChanges();
  if (changes.empty() || region.isEmpty()) return false;
  // What the view repaints for a change: its rectangle out to whole pixels,
  // and two more on every side for antialiased edges.
  const QTransform toViewport = view.viewportTransform();
  QRegion marked;
  for (const auto& change : changes) {
    marked += toViewport.mapRect(change.item->mapRectToScene(change.rect)).toAlignedRect().adjusted(-2, -2, 2, 2);
  }
  if (!(region - marked).isEmpty()) return false;

  QWidget* viewport = view.viewport();
  const bool current = valid_ && transform_ == view.viewportTransform() && size_ == viewport->size() &&
                       ratio_ == viewport->devicePixelRatio();
  if (!current && !prepare(view, scene)) return false;

  QPainter painter(viewport);
  painter.setRenderHints(view.renderHints());
  for (const QRect& r : region) {
    painter.drawImage(QRectF(r), still_, QRectF(r.x() * ratio_, r.y() * ratio_, r.width() * ratio_, r.height() * ratio_));
  }
  const QRect bounds = region.boundingRect();
  for (const auto& root : roots_) {
    if (!root) continue;
    if (!toViewport.mapRect(root->sceneBoundingRect()).toAlignedRect().intersects(bounds)) continue;
    paintTree(painter, *root, toViewport, viewport);
  }
  ++paints_;
  return true;
}

bool LiveFrame::prepare(QGraphicsView& view, ViewScene& scene) {
  valid_ = false;
  roots_.clear();
  for (QGraphicsItem* item : scene.items(Qt::AscendingOrder)) {
    if (!asLive(item) || asLive(item->parentItem()) || !item->isVisible()) continue;
    if (!paintableAlone(*item, scene)) return false;
    roots_.emplace_back(item->toGraphicsObject());
  }
  if (roots_.empty()) return false;

  QWidget* viewport = view.viewport();
  ratio_ = viewport->devicePixelRatio();
  size_ = viewport->size();
  transform_ = view.viewportTransform();
  if (still_.size() != size_ * ratio_) still_ = QImage(size_ * ratio_, QImage::Format_RGB32);
  still_.setDevicePixelRatio(ratio_);
  QPainter painter(&still_);
  painter.setRenderHints(view.renderHints());
  // As the view paints: its background, then the scene in its transform.
  painter.fillRect(QRectF(QPointF(0, 0), QSizeF(size_)), view.backgroundBrush());
  painter.setWorldTransform(transform_);
  const QRectF shown = view.mapToScene(viewport->rect()).boundingRect();
  {
    const ViewItem::StillPicture withoutLiveItems;
    // The same rectangle both ways, so the scene adds no scaling of its own.
    scene.render(&painter, shown, shown, Qt::IgnoreAspectRatio);
  }
  painter.end();
  valid_ = true;
  return true;
}

bool LiveFrame::paintableAlone(const QGraphicsItem& root, ViewScene& scene) {
  if (root.effectiveOpacity() < 1.0 || !treeStacksInOrder(root)) return false;
  for (const QGraphicsItem* a = &root; a; a = a->parentItem()) {
    if (a->graphicsEffect() && a->graphicsEffect()->isEnabled()) return false;
    if (a->flags() & QGraphicsItem::ItemClipsToShape) return false;
    if (a != &root && (a->flags() & QGraphicsItem::ItemClipsChildrenToShape)) return false;
  }
  // Nothing but its own children drawn over it.
  for (const QGraphicsItem* other :
       scene.items(root.sceneBoundingRect(), Qt::IntersectsItemBoundingRect, Qt::DescendingOrder)) {
    if (other == &root) break;
    if (root.isAncestorOf(other)) continue;
    if (!other->isVisible() || (other->flags() & QGraphicsItem::ItemHasNoContents)) continue;
    return false;
  }
  return true;
}

// As the view paints an item and its children, in their stacking order.
void LiveFrame::paintTree(QPainter& painter, QGraphicsItem& item, const QTransform& viewport, QWidget* widget) {
  if (!item.isVisible()) return;
  if (!(item.flags() & QGraphicsItem::ItemHasNoContents)) {
    painter.save();
    painter.setWorldTransform(item.deviceTransform(viewport));
    painter.setOpacity(item.effectiveOpacity());
    QStyleOptionGraphicsItem option;
    option.exposedRect = item.boundingRect();
    item.paint(&painter, &option, widget);
    painter.restore();
  }
  for (QGraphicsItem* child : item.childItems()) paintTree(painter, *child, viewport, widget);
}

}  // namespace mix
