/*
 * Passes change notices from the items up to two installed function pointers, and finished events
 * down to a listener or to Qt. Both hooks live in function-local statics, built on first use, so
 * the order of static initialisation does not matter. A notice is dropped when its item is null,
 * its announcer is not installed or nobody listens.
 */
#include "app_core/views/shared/accessibility_events.h"

#include <QAccessible>

namespace mix {

namespace {

AccessibilityEvents::Listener& listener() {
  static AccessibilityEvents::Listener instance;
  return instance;
}

AccessibilityEvents::Announcers& announcers() {
  static AccessibilityEvents::Announcers instance;
  return instance;
}

}  // namespace

void AccessibilityEvents::controlRebuilt(QGraphicsObject* control) {
  if (control && announcers().changes && listening()) announcers().changes(control);
}

void AccessibilityEvents::textChanged(QGraphicsObject* owner) {
  if (owner && announcers().changes && listening()) announcers().changes(owner);
}

void AccessibilityEvents::enabledChanged(QGraphicsItem* root) {
  if (root && announcers().stateChanged && listening()) announcers().stateChanged(root);
}

bool AccessibilityEvents::listening() { return listener() || QAccessible::isActive(); }

void AccessibilityEvents::raise(QAccessibleEvent& event) {
  // A set listener replaces Qt's bridge: the event goes to one of them, not both.
  if (const Listener& l = listener()) {
    l(event);
    return;
  }
  QAccessible::updateAccessibility(&event);
}

void AccessibilityEvents::setListener(Listener l) { listener() = std::move(l); }

void AccessibilityEvents::setAnnouncers(Announcers a) { announcers() = a; }

}  // namespace mix
