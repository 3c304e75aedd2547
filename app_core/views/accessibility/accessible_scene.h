#pragma once

#include <QRect>
#include <QRectF>
#include <vector>

class QGraphicsItem;
class QGraphicsObject;
class QGraphicsScene;
class QGraphicsView;

namespace mix {

// How the scene looks to assistive technologies. Of the many items that
// draw the screen, only a few are objects of their own: the controls
// (AdjustableControl), the meters, the texts for reading (the diagnostics
// line, the version lines while they hold text) and the root container;
// every other item is looked through, so that a dial is one object and its
// knob, ring and label are not.
class AccessibleScene {
public:
  // Lets Qt find the interfaces of views and items; once per program.
  static void install();

  static bool isNode(const QGraphicsItem* item);
  // The visible nodes below `item`, in paint order, looking through the
  // items that are not nodes; none below another node.
  static std::vector<QGraphicsObject*> nodesUnder(const QGraphicsItem* item);
  static std::vector<QGraphicsObject*> topNodes(const QGraphicsScene* scene);
  // The nearest node that is `item` or holds it; null when none.
  static QGraphicsObject* nodeOf(QGraphicsItem* item);

  static QGraphicsView* viewOf(const QGraphicsItem* item);
  // `local` (in the item's coordinates) in screen pixels; empty without a
  // view.
  static QRect screenRect(const QGraphicsItem* item, const QRectF& local);
};

}  // namespace mix
