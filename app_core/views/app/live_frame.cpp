#include "app_core/views/app/live_frame.h"

#include <QGraphicsEffect>
#include <QGraphicsItem>
#include <QGraphicsObject>
#include <QGraphicsView>
#include <QPaintEngine>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <cmath>
#include <cstring>

#include "app_core/views/shared/view_item.h"

namespace mix {

namespace {

// Where a live item and its children paint, in scene coordinates.
QRectF treeRect(const QGraphicsItem& item) {
  return item.mapRectToScene(item.boundingRect() | item.childrenBoundingRect());
}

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

  if (!prepare(view, scene)) return false;
  QWidget* viewport = view.viewport();

  QPainter painter(viewport);
  painter.setRenderHints(view.renderHints());
  copyStill(painter, region);
  const QRect bounds = region.boundingRect();
  const ViewItem::OverStillPicture overStill;
  for (const auto& root : roots_) {
    if (!root) continue;
    if (!toViewport.mapRect(treeRect(*root)).toAlignedRect().intersects(bounds)) continue;
    paintTree(painter, *root, toViewport, viewport);
  }
  ++paints_;
  return true;
}

void LiveFrame::copyStill(QPainter& painter, const QRegion& region) const {
  if (ratio_ != 1) {
    for (const QRect& r : region) {
      painter.drawImage(QRectF(r), still_, QRectF(r.x() * ratio_, r.y() * ratio_, r.width() * ratio_, r.height() * ratio_));
    }
    return;
  }
  if (copyStillRows(painter)) return;
  // Pixel for pixel: each rectangle a plain copy. Clipped to the rectangle
  // alone, the copy is one block of rows; under the region's many-rectangle
  // clip the raster engine would blend it span by span.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  for (const QRect& r : region) {
    painter.save();
    painter.setClipRect(r, Qt::IntersectClip);
    painter.drawImage(r.topLeft(), still_, r);
    painter.restore();
  }
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

bool LiveFrame::copyStillRows(QPainter& painter) const {
  QPaintEngine* engine = painter.paintEngine();
  if (!engine || engine->type() != QPaintEngine::Raster || !engine->paintDevice() ||
      engine->paintDevice()->devType() != QInternal::Image)
    return false;
  auto* target = static_cast<QImage*>(engine->paintDevice());
  // The same pixels as the kept picture's, bit for bit (its pixels are
  // opaque: 0xffRRGGBB in both).
  if (target->format() != QImage::Format_RGB32 && target->format() != QImage::Format_ARGB32_Premultiplied)
    return false;
  // The viewport lies at a whole pixel offset in the window's backing store.
  const QTransform device = painter.deviceTransform();
  if (device.type() > QTransform::TxTranslate || device.dx() != std::floor(device.dx()) ||
      device.dy() != std::floor(device.dy()))
    return false;
  const QPoint offset(static_cast<int>(device.dx()), static_cast<int>(device.dy()));
  // Where the painter may paint, in the backing store's pixels.
  const QRegion clip = engine->systemClip();
  if (clip.isEmpty()) return false;
  const QRect targetRect = target->rect();
  const QRect stillRect = still_.rect().translated(offset);
  // Written where the painter writes: the engine took the image's pixels
  // when it began, so asking for them again detaches nothing.
  uchar* bits = const_cast<uchar*>(target->constBits());
  const qsizetype targetStride = target->bytesPerLine();
  const qsizetype stillStride = still_.bytesPerLine();
  for (const QRect& part : clip) {
    const QRect r = part & targetRect & stillRect;
    if (r.isEmpty()) continue;
    const std::size_t bytes = static_cast<std::size_t>(r.width()) * 4;
    const uchar* from = still_.constScanLine(r.top() - offset.y()) + (r.left() - offset.x()) * 4;
    uchar* to = bits + r.top() * targetStride + r.left() * 4;
    for (int y = 0; y < r.height(); ++y, from += stillStride, to += targetStride) std::memcpy(to, from, bytes);
  }
  return true;
}

bool LiveFrame::prepare(QGraphicsView& view, ViewScene& scene) {
  QWidget* viewport = view.viewport();
  const bool sameView = valid_ && transform_ == view.viewportTransform() && size_ == viewport->size() &&
                        ratio_ == viewport->devicePixelRatio();
  if (sameView && stale_.isEmpty()) return true;
  // What may have changed may have been an item's place or visibility.
  if (!findRoots(scene)) {
    valid_ = false;
    return false;
  }
  if (sameView) {
    drawStill(view, scene, &stale_);
  } else {
    ratio_ = viewport->devicePixelRatio();
    size_ = viewport->size();
    transform_ = view.viewportTransform();
    if (still_.size() != size_ * ratio_) still_ = QImage(size_ * ratio_, QImage::Format_RGB32);
    still_.setDevicePixelRatio(ratio_);
    drawStill(view, scene, nullptr);
  }
  stale_ = QRegion();
  valid_ = true;
  return true;
}

bool LiveFrame::findRoots(ViewScene& scene) {
  roots_.clear();
  for (QGraphicsItem* item : scene.items(Qt::AscendingOrder)) {
    if (!asLive(item) || asLive(item->parentItem()) || !item->isVisible()) continue;
    if (!paintableAlone(*item, scene)) return false;
    roots_.emplace_back(item->toGraphicsObject());
  }
  return !roots_.empty();
}

void LiveFrame::drawStill(QGraphicsView& view, ViewScene& scene, const QRegion* area) {
  QPainter painter(&still_);
  if (area) painter.setClipRegion(*area);
  painter.setRenderHints(view.renderHints());
  // As the view paints: its background, then the scene in its transform.
  painter.fillRect(QRectF(QPointF(0, 0), QSizeF(size_)), view.backgroundBrush());
  painter.setWorldTransform(transform_);
  const QRectF shown = view.mapToScene(area ? area->boundingRect() : view.viewport()->rect()).boundingRect();
  const ViewItem::StillPicture withoutLiveItems;
  // The same rectangle both ways, so the scene adds no scaling of its own.
  scene.render(&painter, shown, shown, Qt::IgnoreAspectRatio);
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
       scene.items(treeRect(root), Qt::IntersectsItemBoundingRect, Qt::DescendingOrder)) {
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
