#pragma once

#include <QGraphicsScene>
#include <QRectF>
#include <vector>

class QGraphicsView;

namespace mix {

// The screen's scene. Besides Qt's own record of what needs repainting, it
// keeps what the live items (those that change with the peak data, see
// ViewItem::setLive) marked as changed since the window last painted, in
// scene coordinates, so that the window can tell a frame in which nothing
// else changed.
class ViewScene : public QGraphicsScene {
public:
  using QGraphicsScene::QGraphicsScene;

  // What one live item marked, in its own coordinates: everything since the
  // last paint in one rectangle, as Qt itself unites an item's updates.
  struct LiveChange {
    const QGraphicsItem* item;
    QRectF rect;
  };

  void addLiveChange(const QGraphicsItem* item, const QRectF& rect) {
    for (LiveChange& change : liveChanges_) {
      if (change.item == item) {
        change.rect = change.rect.united(rect);
        return;
      }
    }
    liveChanges_.push_back({item, rect});
  }
  const std::vector<LiveChange>& liveChanges() const { return liveChanges_; }
  // An item going away takes its note with it.
  void forgetLiveItem(const QGraphicsItem* item) {
    std::erase_if(liveChanges_, [item](const LiveChange& change) { return change.item == item; });
  }
  // Keeps the room: a frame after the first allocates nothing here.
  void clearLiveChanges() { liveChanges_.clear(); }

  // Has each view repaint `rect` of a live item (its own coordinates), the
  // area the view itself would repaint for it, without Qt's record of
  // dirty items: that record's pass, a call Qt posts for a later turn of
  // the loop, walks the items down to every one with a change and maps
  // each. Here the changes noted (one rectangle an item) go to each
  // viewport as one region once the task that made them is over (a
  // microtask of the current scheduler; at once without one), in the same
  // turn. False, and nothing asked, where Qt's own record must see the
  // change: the item hidden, an enabled effect on it or above it (whose
  // picture the change makes stale), an item drawn untransformed, or a
  // view that repaints otherwise than by the region.
  //
  // Qt puts off what it must repaint for some changes it is told of (an
  // item laid out while hidden, say) until its next pass over the dirty
  // items, which the next change it records starts. So that such a
  // leftover is painted with the next frame rather than with whatever
  // change next goes by Qt's record, the first live change after a frame
  // painted the usual way goes by that record too.
  bool repaintInViews(const QGraphicsItem& item, const QRectF& rect);
  // The window painted a frame the usual way, not over its kept picture.
  void paintedTheUsualWay() { recordDue_ = true; }

private:
  void repaintLiveChanges();

  std::vector<LiveChange> liveChanges_;
  bool recordDue_ = true;
  bool repaintDue_ = false;
};

}  // namespace mix
