#pragma once

#include <QGraphicsItem>
#include <QGraphicsView>
#include <QTest>

namespace mix::test {

// Real mouse events on a view's viewport at points given in an item's
// coordinates, so that they travel the whole way: viewport, view, scene,
// item. The view may come later than the pointer (a screen built in the
// test), but before the first gesture.
class Pointer {
public:
  explicit Pointer(QGraphicsView* view = nullptr) : view_(view) {}

  // Viewport position of a point in an item's coordinates.
  QPoint at(const QGraphicsItem* item, QPointF local) const { return view_->mapFromScene(item->mapToScene(local)); }

  void press(const QGraphicsItem* item, QPointF local) const {
    QTest::mousePress(view_->viewport(), Qt::LeftButton, {}, at(item, local));
  }
  void move(const QGraphicsItem* item, QPointF local) const { QTest::mouseMove(view_->viewport(), at(item, local)); }
  void release(const QGraphicsItem* item, QPointF local) const {
    QTest::mouseRelease(view_->viewport(), Qt::LeftButton, {}, at(item, local));
  }
  void click(const QGraphicsItem* item, QPointF local) const {
    QTest::mouseClick(view_->viewport(), Qt::LeftButton, {}, at(item, local));
  }
  // What a double click delivers: press, release, double-click press, release.
  void doubleClick(const QGraphicsItem* item, QPointF local) const {
    click(item, local);
    QTest::mouseDClick(view_->viewport(), Qt::LeftButton, {}, at(item, local));
    release(item, local);
  }

protected:
  void aimAt(QGraphicsView* view) { view_ = view; }

private:
  QGraphicsView* view_;
};

}  // namespace mix::test
