#pragma once

#include <QGraphicsScene>
#include <QGraphicsView>

#include "support/screen/pointer.h"

namespace mix::test {

// A real view over a scene of `sceneSize` logical units at `scale`, so that
// mouse events travel the whole way: viewport, view, scene, item.
class ViewHarness : public Pointer {
public:
  ViewHarness(QSizeF sceneSize, qreal scale) : Pointer(&view) {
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

  QWidget* viewport() { return view.viewport(); }

  // Items are deleted with the scene; the view goes first.
  QGraphicsScene scene;
  QGraphicsView view;
};

}  // namespace mix::test
