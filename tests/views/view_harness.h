#pragma once

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QTest>

namespace mix::testing {

// A real view over a scene of `sceneSize` logical units at `scale`, so that
// mouse events travel the whole way: viewport, view, scene, item.
class ViewHarness {
public:
  ViewHarness(QSizeF sceneSize, qreal scale) {
    scene.setSceneRect(QRectF(QPointF(0, 0), sceneSize));
    view.setScene(&scene);
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    view.setTransform(QTransform::fromScale(scale, scale));
    view.resize(qCeil(sceneSize.width() * scale), qCeil(sceneSize.height() * scale));
    view.show();
  }

  // Viewport position of a point in an item's coordinates.
  QPoint at(const QGraphicsItem* item, QPointF local) const {
    return view.mapFromScene(item->mapToScene(local));
  }
  QWidget* viewport() { return view.viewport(); }

  void press(const QGraphicsItem* item, QPointF local) { QTest::mousePress(viewport(), Qt::LeftButton, {}, at(item, local)); }
  void move(const QGraphicsItem* item, QPointF local) { QTest::mouseMove(viewport(), at(item, local)); }
  void release(const QGraphicsItem* item, QPointF local) {
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, at(item, local));
  }
  void click(const QGraphicsItem* item, QPointF local) { QTest::mouseClick(viewport(), Qt::LeftButton, {}, at(item, local)); }
  // What a double click delivers: press, release, double-click press, release.
  void doubleClick(const QGraphicsItem* item, QPointF local) {
    click(item, local);
    QTest::mouseDClick(viewport(), Qt::LeftButton, {}, at(item, local));
    release(item, local);
  }

  // Items are deleted with the scene; the view goes first.
  QGraphicsScene scene;
  QGraphicsView view;
};

}  // namespace mix::testing
