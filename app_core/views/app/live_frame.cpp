#include "app_core/views/app/live_frame.h"

#include <QGraphicsEffect>
#include <QGraphicsItem>
#include <QGraphicsObject>
#include <QGraphicsView>
#include <QPaintEngine>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <algorithm>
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

// The overlap of two rectangles, empty when they do not meet; QRect's own
// operators are out of line, and a frame asks this for every rectangle of
// its region and every kept area.
QRect overlap(const QRect& a, const QRect& b) {
  return {QPoint(std::max(a.left(), b.left()), std::max(a.top(), b.top())),
          QPoint(std::min(a.right(), b.right()), std::min(a.bottom(), b.bottom()))};
}

bool holds(const QRect& outer, const QRect& inner) {
  return inner.left() >= outer.left() && inner.right() <= outer.right() && inner.top() >= outer.top() &&
         inner.bottom() <= outer.bottom();
}

// Exactly: the same rectangle mapped the same way comes out the same.
bool samePlace(const QRectF& a, const QRectF& b) {
  return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

qint64 pixelCount(const QRect& r) { return static_cast<qint64>(r.width()) * r.height(); }

// One image for two roots' areas that overlap, or that lie so close that
// one costs no more than two: an image of its own costs its header and up
// to a page of the allocator's rounding (1024 pixels).
void joinClose(std::vector<QRect>& rects, qreal ratio) {
  constexpr qint64 slack = 1024;
  for (bool joined = true; joined;) {
    joined = false;
    for (std::size_t i = 0; i < rects.size() && !joined; ++i) {
      for (std::size_t j = i + 1; j < rects.size() && !joined; ++j) {
        const QRect both = rects[i] | rects[j];
        const qint64 apart = pixelCount(rects[i]) + pixelCount(rects[j]) - pixelCount(rects[i] & rects[j]);
        if (!rects[i].intersects(rects[j]) && (pixelCount(both) - apart) * ratio * ratio > slack) continue;
        rects[i] = both;
        rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
        joined = true;
      }
    }
  }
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
  // A root that moved or grew since the areas were laid out: the picture
  // may hold what it draws first where it was, and no pixels where it is.
  for (const Root& root : roots_) {
    if (root.item && !samePlace(toViewport.mapRect(treeRect(*root.item)), root.placed)) return false;
  }
  if (!covers(region)) return false;
  QWidget* viewport = view.viewport();

  QPainter painter(viewport);
  painter.setRenderHints(view.renderHints());
  copyStill(painter, region);
  const QRect bounds = region.boundingRect();
  const ViewItem::OverStillPicture overStill;
  for (const Root& root : roots_) {
    if (!root.item || overlap(root.pixels, bounds).isEmpty()) continue;
    paintTree(painter, *root.item, toViewport, viewport);
  }
  ++paints_;
  return true;
}

bool LiveFrame::covers(const QRegion& region) const {
  for (const QRect& r : region) {
    const bool inOne = std::any_of(kept_.begin(), kept_.end(), [&r](const Kept& kept) { return holds(kept.rect, r); });
    // Across two areas that touch, or past them.
    if (!inOne) return (region - covered_).isEmpty();
  }
  return true;
}

void LiveFrame::copyStill(QPainter& painter, const QRegion& region) const {
  if (ratio_ != 1) {
    for (const QRect& r : region) {
      for (const Kept& kept : kept_) {
        const QRect part = overlap(r, kept.rect);
        if (part.isEmpty()) continue;
        const QPoint at = part.topLeft() - kept.rect.topLeft();
        painter.drawImage(QRectF(part), kept.image,
                          QRectF(at.x() * ratio_, at.y() * ratio_, part.width() * ratio_, part.height() * ratio_));
      }
    }
    return;
  }
  if (copyStillRows(painter)) return;
  // Pixel for pixel: each rectangle a plain copy. Clipped to the rectangle
  // alone, the copy is one block of rows; under the region's many-rectangle
  // clip the raster engine would blend it span by span.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  for (const QRect& r : region) {
    for (const Kept& kept : kept_) {
      const QRect part = overlap(r, kept.rect);
      if (part.isEmpty()) continue;
      painter.save();
      painter.setClipRect(part, Qt::IntersectClip);
      painter.drawImage(part.topLeft(), kept.image, part.translated(-kept.rect.topLeft()));
      painter.restore();
    }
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
  // Written where the painter writes: the engine took the image's pixels
  // when it began, so asking for them again detaches nothing.
  uchar* bits = const_cast<uchar*>(target->constBits());
  const qsizetype targetStride = target->bytesPerLine();
  for (const Kept& kept : kept_) {
    const QPoint at = kept.rect.topLeft() + offset;
    const QRect area = overlap(targetRect, QRect(at, kept.rect.size()));
    const qsizetype keptStride = kept.image.bytesPerLine();
    for (const QRect& part : clip) {
      const QRect r = overlap(part, area);
      if (r.isEmpty()) continue;
      const std::size_t bytes = static_cast<std::size_t>(r.width()) * 4;
      const uchar* from = kept.image.constScanLine(r.top() - at.y()) + (r.left() - at.x()) * 4;
      uchar* to = bits + r.top() * targetStride + r.left() * 4;
      for (int y = 0; y < r.height(); ++y, from += keptStride, to += targetStride) std::memcpy(to, from, bytes);
    }
  }
  return true;
}

bool LiveFrame::prepare(QGraphicsView& view, ViewScene& scene) {
  QWidget* viewport = view.viewport();
  const bool sameView = valid_ && transform_ == view.viewportTransform() && size_ == viewport->size() &&
                        ratio_ == viewport->devicePixelRatio();
  if (sameView && stale_.isEmpty()) return true;
  if (!sameView) {
    ratio_ = viewport->devicePixelRatio();
    size_ = viewport->size();
    transform_ = view.viewportTransform();
  }
  // What may have changed may have been an item's place or visibility.
  if (!findRoots(view, scene)) {
    // Every frame goes the usual way until that changes: nothing to keep.
    kept_.clear();
    covered_ = QRegion();
    valid_ = false;
    return false;
  }
  keepAreas(view, scene, sameView ? &stale_ : nullptr);
  stale_ = QRegion();
  valid_ = true;
  return true;
}

void LiveFrame::keepAreas(QGraphicsView& view, ViewScene& scene, const QRegion* stale) {
  const QRect shown(QPoint(0, 0), size_);
  std::vector<QRect> rects;
  if (ratio_ != std::floor(ratio_)) {
    // An area's edge would fall inside a device pixel: the whole viewport.
    rects.push_back(shown);
  } else {
    for (const Root& root : roots_) {
      const QRect r = root.pixels.adjusted(-2, -2, 2, 2) & shown;
      if (!r.isEmpty()) rects.push_back(r);
    }
    joinClose(rects, ratio_);
  }
  // An area laid out as before keeps its image, drawn again only where
  // stale; the others' images go before the new ones are made.
  std::vector<Kept> kept(rects.size());
  std::vector<bool> whole(rects.size(), true);
  for (std::size_t i = 0; i < rects.size(); ++i) {
    kept[i].rect = rects[i];
    for (Kept& was : kept_) {
      if (was.rect != rects[i] || was.image.size() != rects[i].size() * ratio_) continue;
      kept[i].image = std::move(was.image);
      whole[i] = stale == nullptr;
      break;
    }
  }
  kept_ = std::move(kept);
  covered_ = QRegion();
  for (std::size_t i = 0; i < kept_.size(); ++i) {
    Kept& area = kept_[i];
    if (area.image.isNull()) area.image = QImage(area.rect.size() * ratio_, QImage::Format_RGB32);
    area.image.setDevicePixelRatio(ratio_);
    drawStill(view, scene, area, whole[i] ? nullptr : stale);
    covered_ += area.rect;
  }
}

bool LiveFrame::findRoots(QGraphicsView& view, ViewScene& scene) {
  roots_.clear();
  const QTransform toViewport = view.viewportTransform();
  for (QGraphicsItem* item : scene.items(Qt::AscendingOrder)) {
    if (!asLive(item) || asLive(item->parentItem()) || !item->isVisible()) continue;
    if (!paintableAlone(*item, scene)) return false;
    const QRectF placed = toViewport.mapRect(treeRect(*item));
    roots_.push_back({item->toGraphicsObject(), placed, placed.toAlignedRect()});
  }
  return !roots_.empty();
}

void LiveFrame::drawStill(QGraphicsView& view, ViewScene& scene, Kept& kept, const QRegion* area) {
  const QRegion part = area ? *area & kept.rect : QRegion(kept.rect);
  if (part.isEmpty()) return;
  QPainter painter(&kept.image);
  // The viewport's coordinates, the area's corner at the image's.
  const QTransform shift = QTransform::fromTranslate(-kept.rect.x(), -kept.rect.y());
  painter.setWorldTransform(shift);
  if (area) painter.setClipRegion(part);
  painter.setRenderHints(view.renderHints());
  // As the view paints: its background, then the scene in its transform.
  painter.fillRect(QRectF(kept.rect), view.backgroundBrush());
  painter.setWorldTransform(transform_ * shift);
  const QRectF drawn = view.mapToScene(part.boundingRect()).boundingRect();
  const ViewItem::StillPicture withoutLiveItems;
  // The same rectangle both ways, so the scene adds no scaling of its own.
  scene.render(&painter, drawn, drawn, Qt::IgnoreAspectRatio);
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
