#pragma once

#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QSize>
#include <QTransform>
#include <vector>

#include "app_core/views/shared/view_scene.h"

class QGraphicsItem;
class QGraphicsObject;
class QGraphicsView;
class QPainter;
class QWidget;

namespace mix {

// Paints the frames in which only the live items changed (the waveform
// boxes and the meters, with every peak message) without the rest of the
// scene: a kept picture of everything but the live items, drawn as it was
// over the frame's rectangles, and the live items over it.
//
// Graphics View would draw every item under the frame's rectangles again,
// the backgrounds, the strips and the master section, clipped to a few
// narrow strips; here they cost one copy of pixels. A frame whose region
// reaches anywhere the live items did not mark goes the usual way, and the
// picture is drawn again there before the next live frame uses it (all of
// it after a change of the view's size or scale). Only the areas the live
// items can mark are kept: each live root's rectangle with the view's
// margin for antialiased edges, those close together in one image. The
// picture is what a
// whole repaint draws with the live items left out but for what they draw
// first and the same whatever the peak data (a meter's box, see
// ViewItem::drawingStillPicture); the live items paint the rest over it as
// the view paints them, so the pixels are the same either way.
//
// A frame reaching past the kept areas, or in which a live root moved or
// grew, goes the usual way too; the areas follow the roots after it.
//
// Live items qualify when nothing else is drawn over them and nothing about
// their ancestors (an enabled effect, a clip, partial opacity) changes how
// they are drawn; otherwise every frame goes the usual way.
class LiveFrame {
public:
  // Paints `region` of the view's viewport, in its paint event, when the
  // scene's live changes account for all of it. False when the frame must
  // be painted the usual way; nothing is painted then.
  bool paint(QGraphicsView& view, const QRegion& region, ViewScene& scene);

  // Something other than a live item may have changed within `region` of
  // the viewport: the kept picture is drawn again there when next needed.
  void invalidate(const QRegion& region) { stale_ += region; }

  // Frames painted this way, for tests and the benchmark.
  int paints() const { return paints_; }

private:
  // One kept area of the picture: a rectangle of the viewport, in its
  // logical pixels, and the picture's pixels there.
  struct Kept {
    QRect rect;
    QImage image;
  };
  // A live root and where it painted when the areas were laid out: the
  // rectangle of it and its children in the viewport, and the pixels that
  // rectangle touches.
  struct Root {
    QPointer<QGraphicsObject> item;
    QRectF placed;
    QRect pixels;
  };

  bool prepare(QGraphicsView& view, ViewScene& scene);
  // The areas for the roots as they are now, drawn again where stale
  // (`stale` null: all of them).
  void keepAreas(QGraphicsView& view, ViewScene& scene, const QRegion* stale);
  // Whether the kept areas hold all of `region`.
  bool covers(const QRegion& region) const;
  // The kept picture over `region` of the viewport.
  void copyStill(QPainter& painter, const QRegion& region) const;
  // The same straight into the pixels of the window's backing store, where
  // the painter would paint; false when the painter's device is not such
  // an image.
  bool copyStillRows(QPainter& painter) const;
  bool findRoots(QGraphicsView& view, ViewScene& scene);
  // Draws the picture of one area within `area` of the viewport, or all of it.
  void drawStill(QGraphicsView& view, ViewScene& scene, Kept& kept, const QRegion* area);
  static bool paintableAlone(const QGraphicsItem& root, ViewScene& scene);
  static void paintTree(QPainter& painter, QGraphicsItem& item, const QTransform& viewport, QWidget* widget);

  std::vector<Kept> kept_;
  QRegion covered_;
  QTransform transform_;
  QSize size_;
  qreal ratio_ = 0;
  std::vector<Root> roots_;
  bool valid_ = false;
  QRegion stale_;
  int paints_ = 0;
};

}  // namespace mix
