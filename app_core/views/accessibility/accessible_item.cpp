/*
 * Places a scene item in the accessibility tree by translating the scene's parent and child
 * relations into Qt interfaces. parent() climbs and children() descends, both with the help of
 * AccessibleScene, and the child methods each work on a list built afresh, so an index holds only
 * while the scene stays as it is. Parts without an item of their own are tracked by id in
 * facetIds_ from adopt() until release() or the destructor.
 */
#include "app_core/views/accessibility/accessible_item.h"

#include <QGraphicsObject>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <algorithm>

#include "app_core/views/accessibility/accessible_scene.h"

namespace mix {

AccessibleItem::AccessibleItem(QGraphicsObject* item) : QAccessibleObject(item) {}

// Facets report no QObject whose end could remove them from Qt's cache, so they are deleted here
// by id.
AccessibleItem::~AccessibleItem() {
  for (QAccessible::Id id : facetIds_) QAccessible::deleteAccessibleInterface(id);
}

QGraphicsObject* AccessibleItem::item() const { return static_cast<QGraphicsObject*>(object()); }

QWindow* AccessibleItem::window() const {
  QGraphicsView* view = isValid() ? AccessibleScene::viewOf(item()) : nullptr;
  return view ? view->window()->windowHandle() : nullptr;
}

QRect AccessibleItem::rect() const {
  if (!isValid()) return {};
  return AccessibleScene::screenRect(item(), item()->boundingRect());
}

QAccessibleInterface* AccessibleItem::parent() const {
  if (!isValid()) return nullptr;
  for (QGraphicsItem* p = item()->parentItem(); p; p = p->parentItem()) {
    if (!AccessibleScene::isNode(p)) continue;
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(p->toGraphicsObject());
    const auto* ours = dynamic_cast<const AccessibleItem*>(node);
    // A looked-through node is stepped over, so the nodes below it report the next one up; when
    // the climb runs out of nodes, the view is the parent.
    if (!ours || !ours->lookedThrough()) return node;
  }
  return QAccessible::queryAccessibleInterface(AccessibleScene::viewOf(item()));
}

std::vector<QAccessibleInterface*> AccessibleItem::children() const {
  if (!isValid()) return {};
  std::vector<QAccessibleInterface*> all = facets();
  if (holdsNodes())
    for (QGraphicsObject* node : AccessibleScene::nodesUnder(item()))
      if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(node)) all.push_back(iface);
  return all;
}

int AccessibleItem::childCount() const { return static_cast<int>(children().size()); }

QAccessibleInterface* AccessibleItem::child(int index) const {
  const std::vector<QAccessibleInterface*> all = children();
  return index >= 0 && index < static_cast<int>(all.size()) ? all[static_cast<std::size_t>(index)] : nullptr;
}

int AccessibleItem::indexOfChild(const QAccessibleInterface* child) const {
  const std::vector<QAccessibleInterface*> all = children();
  const auto it = std::find(all.begin(), all.end(), child);
  return it == all.end() ? -1 : static_cast<int>(it - all.begin());
}

QAccessible::State AccessibleItem::state() const {
  QAccessible::State s;
  if (!isValid()) return s;
  const QGraphicsObject* it = item();
  s.invisible = !it->isVisible();
  // A dimmed mixer disables every item in it.
  s.disabled = !it->isEnabled();
  s.focusable = it->flags().testFlag(QGraphicsItem::ItemIsFocusable);
  // The scene's focus may rest on a part of the control, such as a knob.
  if (const QGraphicsScene* scene = it->scene(); scene && scene->isActive()) {
    const QGraphicsItem* focus = scene->focusItem();
    s.focused = focus && (focus == it || it->isAncestorOf(focus));
  }
  return s;
}

// The id is looked up while the facet still exists, and taken off the list so that the destructor
// does not delete by it again. The caller's pointer is dangling afterwards.
void AccessibleItem::release(QAccessibleInterface* facet) {
  const QAccessible::Id id = QAccessible::uniqueId(facet);
  facetIds_.erase(std::remove(facetIds_.begin(), facetIds_.end(), id), facetIds_.end());
  QAccessible::deleteAccessibleInterface(id);
}

}  // namespace mix
