#include "app_core/views/shared/view_scene.h"

#include <QGraphicsEffect>
#include <QGraphicsItem>
#include <QGraphicsView>

namespace mix {

bool ViewScene::repaintInViews(const QGraphicsItem& item, const QRectF& rect) {
  if (!item.isVisible()) return false;
  for (const QGraphicsItem* a = &item; a; a = a->parentItem()) {
    if (a->graphicsEffect() && a->graphicsEffect()->isEnabled()) return false;
    if (a->flags() & QGraphicsItem::ItemIgnoresTransformations) return false;
  }
  if (recordDue_) {
    recordDue_ = false;
    return false;
  }
  const QList<QGraphicsView*> shown = views();
  for (const QGraphicsView* view : shown) {
    if (view->viewportUpdateMode() != QGraphicsView::MinimalViewportUpdate) return false;
  }
  const QRectF inScene = item.mapRectToScene(rect);
  for (QGraphicsView* view : shown) {
    // As the view marks an item's change: out to whole pixels, and two
    // more on every side for antialiased edges.
    const QRect area = view->viewportTransform().mapRect(inScene).toAlignedRect();
    const bool tight = view->optimizationFlags() & QGraphicsView::DontAdjustForAntialiasing;
    view->viewport()->update(tight ? area.adjusted(-1, -1, 1, 1) : area.adjusted(-2, -2, 2, 2));
  }
  return true;
}

}  // namespace mix
