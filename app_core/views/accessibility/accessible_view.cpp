/*
 * Presents a graphics view to assistive technologies through the scene's nodes instead of its
 * child widgets. The child queries all go through children(), which walks the scene afresh on each
 * call, so count, lookup and index follow what is visible at that moment. Focus takes a separate
 * path: a connection to the scene turns each change of focus item into an event on the nearest
 * node.
 */
#include "app_core/views/accessibility/accessible_view.h"

#include <QGraphicsObject>
#include <QGraphicsView>
#include <algorithm>

#include "app_core/views/accessibility/accessible_item.h"
#include "app_core/views/accessibility/accessible_scene.h"
#include "app_core/views/app/main_container.h"
#include "app_core/views/shared/accessibility_events.h"

namespace mix {

AccessibleView::AccessibleView(QGraphicsView* view) : QAccessibleWidget(view, QAccessible::Pane) {
  // The view's scene is set once, when it is made; the items' focus lives
  // in the scene, not in the widget, so Qt raises nothing for it.
  if (QGraphicsScene* scene = view->scene()) {
    focus_ = QObject::connect(scene, &QGraphicsScene::focusItemChanged, view,
                              [](QGraphicsItem* now, QGraphicsItem*, Qt::FocusReason) {
                                QGraphicsObject* node = AccessibleScene::nodeOf(now);
                                // Focus moving to nothing, or to an item outside any node, raises
                                // no event.
                                if (!node || !AccessibilityEvents::listening()) return;
                                QAccessibleEvent event(node, QAccessible::Focus);
                                AccessibilityEvents::raise(event);
                              });
  }
}

// The connection is tied to the view, which can outlive this interface; left in place, it would
// announce each focus move twice once another interface is made for the same view.
AccessibleView::~AccessibleView() { QObject::disconnect(focus_); }

QGraphicsView* AccessibleView::view() const { return static_cast<QGraphicsView*>(object()); }

QString AccessibleView::text(QAccessible::Text t) const {
  if (t != QAccessible::Name || !isValid()) return QAccessibleWidget::text(t);
  for (QGraphicsObject* node : AccessibleScene::topNodes(view()->scene()))
    if (const auto* root = dynamic_cast<const MainContainer*>(node))
      return QStringLiteral("%1 mixer").arg(QString::fromStdString(modelName(root->target())));
  return QStringLiteral("Mixer");
}

std::vector<QAccessibleInterface*> AccessibleView::children() const {
  std::vector<QAccessibleInterface*> all;
  if (!isValid()) return all;
  for (QGraphicsObject* node : AccessibleScene::topNodes(view()->scene())) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(node);
    if (!iface) continue;
    // An interface that is not an AccessibleItem cannot be looked through, so it is listed itself.
    const auto* ours = dynamic_cast<const AccessibleItem*>(iface);
    if (!ours || !ours->lookedThrough()) {
      all.push_back(iface);
      continue;
    }
    // Its children take its place in the order: a looked-through root with three children,
    // standing first, fills indexes 0 to 2. Only this one level is opened.
    for (int i = 0; i < iface->childCount(); ++i)
      if (QAccessibleInterface* child = iface->child(i)) all.push_back(child);
  }
  return all;
}

int AccessibleView::childCount() const { return static_cast<int>(children().size()); }

QAccessibleInterface* AccessibleView::child(int index) const {
  const std::vector<QAccessibleInterface*> all = children();
  return index >= 0 && index < static_cast<int>(all.size()) ? all[static_cast<std::size_t>(index)] : nullptr;
}

int AccessibleView::indexOfChild(const QAccessibleInterface* child) const {
  if (!child) return -1;
  const std::vector<QAccessibleInterface*> all = children();
  // Compares pointers, so it relies on Qt's cache returning the same interface for an item on each
  // walk.
  const auto it = std::find(all.begin(), all.end(), child);
  return it == all.end() ? -1 : static_cast<int>(it - all.begin());
}

}  // namespace mix
