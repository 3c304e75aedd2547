/*
 * Turns the graphics scene into a tree of accessibility nodes. Once install() has run, Qt calls
 * the factory with a class name and an object, and the item's C++ type decides which interface it
 * gets. The types that isNode tests decide which items topNodes and nodesUnder report; a hidden
 * item or an empty text line is skipped with all below it. The two announcers handed to
 * AccessibilityEvents go through these interfaces to raise changes.
 */
#include "app_core/views/accessibility/accessible_scene.h"

#include <QAccessible>
#include <QGraphicsObject>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <functional>

#include "app_core/views/accessibility/accessible_channel_meter.h"
#include "app_core/views/accessibility/accessible_control.h"
#include "app_core/views/accessibility/accessible_diagnostics_line.h"
#include "app_core/views/accessibility/accessible_item.h"
#include "app_core/views/accessibility/accessible_level_meter.h"
#include "app_core/views/accessibility/accessible_main_container.h"
#include "app_core/views/accessibility/accessible_text_line.h"
#include "app_core/views/accessibility/accessible_view.h"
#include "app_core/views/app/link_diagnostics_line.h"
#include "app_core/views/app/main_container.h"
#include "app_core/views/main/channel/wave_form_meter.h"
#include "app_core/views/main/master/level_meter.h"
#include "app_core/views/main/text_line.h"
#include "app_core/views/shared/accessibility_events.h"
#include "app_core/views/shared/adjustable_control.h"

namespace mix {

namespace {

// The screen's items have no meta-objects of their own: Qt asks for them
// by their nearest one, QGraphicsObject, and the type decides.
QAccessibleInterface* itemInterface(QGraphicsObject* item) {
  if (auto* control = dynamic_cast<AdjustableControl*>(item)) return new AccessibleControl(item, control);
  if (auto* meter = dynamic_cast<LevelMeter*>(item)) return new AccessibleLevelMeter(meter);
  if (auto* meter = dynamic_cast<WaveFormMeter*>(item)) return new AccessibleChannelMeter(meter);
  if (auto* line = dynamic_cast<LinkDiagnosticsLine*>(item)) return new AccessibleDiagnosticsLine(line);
  if (auto* root = dynamic_cast<MainContainer*>(item)) return new AccessibleMainContainer(root);
  if (auto* line = dynamic_cast<TextLine*>(item)) return new AccessibleTextLine(line);
  return nullptr;
}

QAccessibleInterface* factory(const QString& className, QObject* object) {
  // Qt asks by class name, from the object's own class up through its bases, so a subclass can
  // arrive here under its base's name. Null passes the question on.
  if (className == QLatin1String("QGraphicsView")) {
    if (auto* view = qobject_cast<QGraphicsView*>(object)) return new AccessibleView(view);
  } else if (className == QLatin1String("QGraphicsObject")) {
    if (auto* item = qobject_cast<QGraphicsObject*>(object)) return itemInterface(item);
  }
  return nullptr;
}

// A line of text without text says nothing: it is left out, as a hidden
// item is.
bool listed(const QGraphicsItem* item) {
  if (!item->isVisible()) return false;
  const auto* line = dynamic_cast<const TextLine*>(const_cast<QGraphicsItem*>(item)->toGraphicsObject());
  return !line || !line->text().isEmpty();
}

// Stops at the first node on each branch: nodes inside a node are found only when that node is
// passed in itself. A plain group holding two dials yields two entries.
void collect(const QGraphicsItem* item, std::vector<QGraphicsObject*>& out) {
  for (QGraphicsItem* child : item->childItems()) {
    if (!listed(child)) continue;
    if (AccessibleScene::isNode(child))
      out.push_back(child->toGraphicsObject());
    else
      collect(child, out);
  }
}

// The item's node, when it is one of ours, says what changed since it last
// told; its interface is made on first use, then kept by Qt's cache until
// the item goes.
void announceChanges(QGraphicsObject* item) {
  if (auto* node = dynamic_cast<AccessibleItem*>(QAccessible::queryAccessibleInterface(item))) node->announceChanges();
}

void announceStateChanged(QGraphicsItem* root) {
  QAccessible::State changed;
  // In a state change event the set bits name what changed, not the new value, which is read from
  // the interface.
  changed.disabled = true;
  std::function<void(QAccessibleInterface*)> tell = [&](QAccessibleInterface* iface) {
    QAccessibleStateChangeEvent event(iface, changed);
    AccessibilityEvents::raise(event);
    for (int i = 0; i < iface->childCount(); ++i)
      if (QAccessibleInterface* child = iface->child(i)) tell(child);
  };
  // `root` itself is not told, only the nodes below it and, through `tell`, their interfaces'
  // children at every depth.
  for (QGraphicsObject* node : AccessibleScene::nodesUnder(root))
    if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(node)) tell(iface);
}

}  // namespace

void AccessibleScene::install() {
  // The static's initialiser runs on the first call only, so calling again installs no second
  // factory.
  static const bool installed = [] {
    QAccessible::installFactory(factory);
    AccessibilityEvents::setAnnouncers({announceChanges, announceStateChanged});
    return true;
  }();
  (void)installed;
}

// Has to test the same types as itemInterface: a node without an interface is dropped from the
// view's children, and an item that has one but is no node is not listed by the walks.
bool AccessibleScene::isNode(const QGraphicsItem* item) {
  const QGraphicsObject* o = item ? const_cast<QGraphicsItem*>(item)->toGraphicsObject() : nullptr;
  return o && (dynamic_cast<const AdjustableControl*>(o) || dynamic_cast<const LevelMeter*>(o) ||
               dynamic_cast<const WaveFormMeter*>(o) || dynamic_cast<const LinkDiagnosticsLine*>(o) ||
               dynamic_cast<const MainContainer*>(o) || dynamic_cast<const TextLine*>(o));
}

std::vector<QGraphicsObject*> AccessibleScene::nodesUnder(const QGraphicsItem* item) {
  std::vector<QGraphicsObject*> out;
  collect(item, out);
  return out;
}

std::vector<QGraphicsObject*> AccessibleScene::topNodes(const QGraphicsScene* scene) {
  std::vector<QGraphicsObject*> out;
  if (!scene) return out;
  for (QGraphicsItem* top : scene->items(Qt::AscendingOrder)) {
    // items() returns children along with top-level items; collect reaches a child through its
    // parent, so taking it here too would list it twice.
    if (top->parentItem() || !listed(top)) continue;
    if (isNode(top))
      out.push_back(top->toGraphicsObject());
    else
      collect(top, out);
  }
  return out;
}

QGraphicsObject* AccessibleScene::nodeOf(QGraphicsItem* item) {
  // Starts at `item` itself, so a node is its own answer. Visibility is not checked.
  for (; item; item = item->parentItem())
    if (isNode(item)) return item->toGraphicsObject();
  return nullptr;
}

QGraphicsView* AccessibleScene::viewOf(const QGraphicsItem* item) {
  const QGraphicsScene* scene = item ? item->scene() : nullptr;
  return scene && !scene->views().isEmpty() ? scene->views().first() : nullptr;
}

QRect AccessibleScene::screenRect(const QGraphicsItem* item, const QRectF& local) {
  QGraphicsView* view = viewOf(item);
  if (!view) return {};
  // Rounded outwards to whole pixels: a span from 10.2 to 20.7 becomes 10 to 21, 11 wide. Only the
  // corner is then mapped to the screen; the size stays.
  const QRect inViewport = view->viewportTransform().mapRect(item->mapRectToScene(local)).toAlignedRect();
  return QRect(view->viewport()->mapToGlobal(inViewport.topLeft()), inViewport.size());
}

}  // namespace mix
