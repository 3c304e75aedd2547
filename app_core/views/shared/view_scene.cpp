#include "app_core/views/shared/view_scene.h"

#include <QGraphicsEffect>
#include <QGraphicsItem>
#include <QGraphicsView>
#include <QPointer>

#include "runtime/scheduling/scheduler.h"

namespace mix {

namespace {

// As a view marks an item's change: out to whole pixels, and two more on
// every side for antialiased edges (one where it is told not to adjust).
QRect viewportArea(const QGraphicsView& view, const QTransform& toViewport, const QRectF& inScene) {
  const QRect area = toViewport.mapRect(inScene).toAlignedRect();
  const int margin = view.optimizationFlags() & QGraphicsView::DontAdjustForAntialiasing ? 1 : 2;
  return area.adjusted(-margin, -margin, margin, margin);
}

}  // namespace

bool ViewScene::repaintInViews(const QGraphicsItem& item, const QRectF& rect) {
  if (!item.isVisible()) return false;
  for (const QGraphicsItem* a = &item; a; a = a->parentItem()) {
    if (a->graphicsEffect() && a->graphicsEffect()->isEnabled()) return false;
    if (a->flags() & QGraphicsItem::ItemIgnoresTransformations) return false;
  }
  const QList<QGraphicsView*> shown = views();
  bool onScreen = false;
  for (const QGraphicsView* view : shown) {
    if (view->viewportUpdateMode() != QGraphicsView::MinimalViewportUpdate) return false;
    onScreen = onScreen || view->viewport()->isVisible();
  }
  // Nothing to repaint: a window shown later paints all of itself.
  if (!onScreen) return true;
  if (recordDue_) {
    recordDue_ = false;
    return false;
  }
  Scheduler* scheduler = Scheduler::currentIfAny();
  if (!scheduler) {
    const QRectF inScene = item.mapRectToScene(rect);
    for (QGraphicsView* view : shown) view->viewport()->update(viewportArea(*view, view->viewportTransform(), inScene));
    return true;
  }
  if (!repaintDue_) {
    repaintDue_ = true;
    scheduler->postMicrotask([scene = QPointer<ViewScene>(this)] {
      if (scene) scene->repaintLiveChanges();
    });
  }
  return true;
}

// One region a view, one rectangle an item: what a peak message changed.
void ViewScene::repaintLiveChanges() {
  repaintDue_ = false;
  if (liveChanges_.empty()) return;
  const QList<QGraphicsView*> shown = views();
  for (QGraphicsView* view : shown) {
    if (!view->viewport()->isVisible()) continue;
    const QTransform toViewport = view->viewportTransform();
    QRegion area;
    for (const LiveChange& change : liveChanges_) {
      area += viewportArea(*view, toViewport, change.item->mapRectToScene(change.rect));
    }
    view->viewport()->update(area);
  }
}

}  // namespace mix
