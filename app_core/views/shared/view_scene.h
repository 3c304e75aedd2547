#pragma once

#include <QGraphicsScene>
#include <QRectF>
#include <vector>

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

private:
  std::vector<LiveChange> liveChanges_;
};

}  // namespace mix
