/*
 * Passes changes in the scene's items on to assistive technologies. A rebuilt control or a changed
 * text goes through accessibleItem() to the item's own announceChanges(), which works out what
 * differs; a change of the enabled state is raised here for a whole subtree. Each of these paths
 * does nothing unless listening() holds, and events raised through raise() go to the installed
 * listener or else to Qt.
 */
#include "app_core/views/accessibility/accessibility_events.h"

#include <QAccessible>
#include <QGraphicsObject>

#include "app_core/views/accessibility/accessible_item.h"
#include "app_core/views/accessibility/accessible_scene.h"

namespace mix {

namespace {

AccessibilityEvents::Listener& listener() {
  static AccessibilityEvents::Listener instance;
  return instance;
}

// The item's interface when it is one of ours; created on first use, then
// kept by Qt's cache until the item goes.
AccessibleItem* accessibleItem(QGraphicsObject* item) {
  // Asking Qt for the interface would create it, so the query is skipped while nobody listens.
  if (!item || !AccessibilityEvents::listening()) return nullptr;
  return dynamic_cast<AccessibleItem*>(QAccessible::queryAccessibleInterface(item));
}

}  // namespace

void AccessibilityEvents::controlRebuilt(QGraphicsObject* control) {
  if (AccessibleItem* item = accessibleItem(control)) item->announceChanges();
}

void AccessibilityEvents::textChanged(QGraphicsObject* owner) {
  if (AccessibleItem* item = accessibleItem(owner)) item->announceChanges();
}

void AccessibilityEvents::enabledChanged(QGraphicsItem* root) {
  if (!root || !listening()) return;
  QAccessible::State changed;
  // The bit marks which state changed, not its new value, so it is set for enabling as well as
  // disabling.
  changed.disabled = true;
  // A std::function because the lambda calls itself, to reach children that are no scene items,
  // such as a selector's segments.
  std::function<void(QAccessibleInterface*)> tell = [&](QAccessibleInterface* iface) {
    QAccessibleStateChangeEvent event(iface, changed);
    raise(event);
    for (int i = 0; i < iface->childCount(); ++i)
      if (QAccessibleInterface* child = iface->child(i)) tell(child);
  };
  for (QGraphicsObject* node : AccessibleScene::nodesUnder(root))
    if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(node)) tell(iface);
}

bool AccessibilityEvents::listening() { return listener() || QAccessible::isActive(); }

void AccessibilityEvents::raise(QAccessibleEvent& event) {
  if (const Listener& l = listener()) {
    l(event);
    return;
  }
  QAccessible::updateAccessibility(&event);
}

void AccessibilityEvents::setListener(Listener l) { listener() = std::move(l); }

}  // namespace mix
