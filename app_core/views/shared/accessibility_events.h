#pragma once

#include <functional>

class QAccessibleEvent;
class QGraphicsItem;
class QGraphicsObject;

namespace mix {

// Where the screen tells assistive technologies that something changed. The
// items call it after every rebuild; it works out what changed since it last
// told, so a rebuild with the same value says nothing.
//
// It sits below the items and knows none of the accessibility layer above
// them: what an item's node says, and which nodes a root holds, are the
// scene's (AccessibleScene), which hands them over when it is installed.
// Until then no item has an interface that could tell anything.
class AccessibilityEvents {
public:
  // After a control (an AdjustableControl) was built with new parameters.
  static void controlRebuilt(QGraphicsObject* control);
  // After a text that the screen shows for reading (the connection-error
  // box, the diagnostics line) changed, appeared or went.
  static void textChanged(QGraphicsObject* owner);
  // After `root` was disabled or enabled again (the mixer dimmed or back):
  // every node below it, and each of their parts, changed state with it.
  // Qt raises nothing for an item, as it does for a widget.
  static void enabledChanged(QGraphicsItem* root);

  // Whether anyone hears events: an assistive technology (Qt's bridge is
  // active) or a listener set below. Nothing else is worked out otherwise,
  // so the items pay nothing while no one listens.
  static bool listening();
  static void raise(QAccessibleEvent& event);

  // Hears every event instead of Qt's bridge. Qt drops all events while no
  // assistive technology is attached, which is always the case under the
  // offscreen platform, so tests listen here. Empty: Qt's bridge again.
  using Listener = std::function<void(QAccessibleEvent&)>;
  static void setListener(Listener listener);

  // The scene's side, called only while someone listens: `changes` raises
  // what changed on the item's node since it last told, `stateChanged` the
  // state change of every node below a root and of their parts.
  struct Announcers {
    void (*changes)(QGraphicsObject* item) = nullptr;
    void (*stateChanged)(QGraphicsItem* root) = nullptr;
  };
  static void setAnnouncers(Announcers announcers);
};

}  // namespace mix
