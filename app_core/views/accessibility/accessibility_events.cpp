#include "app_core/views/accessibility/accessibility_events.h"

#include <QAccessible>
#include <QGraphicsObject>

#include "app_core/views/accessibility/accessible_item.h"

namespace mix {

namespace {

AccessibilityEvents::Listener& listener() {
  static AccessibilityEvents::Listener instance;
  return instance;
}

// The item's interface when it is one of ours; created on first use, then
// kept by Qt's cache until the item goes.
AccessibleItem* accessibleItem(QGraphicsObject* item) {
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
