/*
 * Presents a graphics view to Qt's accessibility layer with the scene's top nodes as its children.
 * Nothing is cached: counting, fetching and finding a child each ask AccessibleScene for the list
 * afresh, so an index holds only until the scene's nodes change. Separately, a connection made in
 * the constructor turns the scene's focus changes into Focus events on the matching node.
 */
#include "app_core/views/accessibility/accessible_view.h"

#include <QGraphicsObject>
#include <QGraphicsView>
#include <vector>

#include "app_core/views/accessibility/accessibility_events.h"
#include "app_core/views/accessibility/accessible_scene.h"

namespace mix {

namespace {

std::vector<QGraphicsObject*> nodes(const QGraphicsView* view) {
  return view ? AccessibleScene::topNodes(view->scene()) : std::vector<QGraphicsObject*>();
}

}  // namespace

AccessibleView::AccessibleView(QGraphicsView* view) : QAccessibleWidget(view, QAccessible::Client) {
  // The view's scene is set once, when it is made; the items' focus lives
  // in the scene, not in the widget, so Qt raises nothing for it.
  if (QGraphicsScene* scene = view->scene()) {
    // The view is the connection's context object, so Qt also drops the connection when the view
    // goes; the lambda captures nothing of this interface.
    focus_ = QObject::connect(scene, &QGraphicsScene::focusItemChanged, view,
                              [](QGraphicsItem* now, QGraphicsItem*, Qt::FocusReason) {
                                QGraphicsObject* node = AccessibleScene::nodeOf(now);
                                if (!node || !AccessibilityEvents::listening()) return;
                                QAccessibleEvent event(node, QAccessible::Focus);
                                AccessibilityEvents::raise(event);
                              });
  }
}

AccessibleView::~AccessibleView() { QObject::disconnect(focus_); }

QGraphicsView* AccessibleView::view() const { return static_cast<QGraphicsView*>(object()); }

int AccessibleView::childCount() const { return static_cast<int>(nodes(view()).size()); }

QAccessibleInterface* AccessibleView::child(int index) const {
  const std::vector<QGraphicsObject*> all = nodes(view());
  // Compared as signed, before the cast: -1 as a size_t would be huge. With three nodes, 0 to 2
  // pass and 3 gives null.
  if (index < 0 || index >= static_cast<int>(all.size())) return nullptr;
  return QAccessible::queryAccessibleInterface(all[static_cast<std::size_t>(index)]);
}

int AccessibleView::indexOfChild(const QAccessibleInterface* child) const {
  if (!child) return -1;
  const std::vector<QGraphicsObject*> all = nodes(view());
  // Matched by the object behind the interface, not by the interface's own address.
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i] == child->object()) return static_cast<int>(i);
  return -1;
}

}  // namespace mix
