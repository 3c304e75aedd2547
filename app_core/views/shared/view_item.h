#pragma once

#include <QCursor>
#include <QGraphicsObject>
#include <QGraphicsScene>
#include <QPainter>
#include <QRegion>
#include <QSizeF>

namespace mix {

// A screen element of a fixed size in the design's logical units. Its parent
// places it (setGeometry) and it lays out its own children in resized().
class ViewItem : public QGraphicsObject {
public:
  explicit ViewItem(QGraphicsItem* parent = nullptr);
  ~ViewItem() override;

  QSizeF size() const { return size_; }
  void setSize(QSizeF size);
  void setGeometry(const QRectF& rect);
  QRectF rect() const { return {QPointF(0, 0), size_}; }

  QRectF boundingRect() const override { return rect(); }
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  // A live item changes with the peak data, up to every frame; the window
  // paints a frame in which only live items changed over a kept picture of
  // everything else (see LiveFrame). Its children count as part of it.
  void setLive(bool live) { live_ = live; }
  bool isLive() const { return live_; }

  // update(rect), and for a live item a note to its scene of what changed.
  void markChanged(const QRectF& rect);

  // While the window draws its kept picture of all but the live items,
  // live items draw only what stays the same whatever the peak data (a
  // meter's box), or nothing: their paint() draws that and returns when
  // this is true.
  static bool drawingStillPicture();
  class StillPicture {
  public:
    StillPicture();
    ~StillPicture();
    StillPicture(const StillPicture&) = delete;
    StillPicture& operator=(const StillPicture&) = delete;
  };

  // While the window paints a frame over its kept picture, what the live
  // items drew into that picture is there already, drawn as they would
  // have drawn it now: their paint() leaves it out when this is true.
  static bool paintingOverStillPicture();
  class OverStillPicture {
  public:
    OverStillPicture();
    ~OverStillPicture();
    OverStillPicture(const OverStillPicture&) = delete;
    OverStillPicture& operator=(const OverStillPicture&) = delete;
  };

protected:
  virtual void resized() {}

  // Calls `draw` once for each rectangle of what is to be painted now that
  // lies on this item, with the painter clipped to it. A frame usually
  // repaints a few narrow strips (new waveform columns, the ends of meter
  // bars); the painter's clip is then all of them together, through which
  // the raster engine fills every shape line by line over its whole height.
  // Clipped to one rectangle, each fill is cut down to it first. The pixels
  // are the same either way.
  template <class Draw>
  static void paintExposed(QPainter& painter, const QRectF& bounds, Draw draw) {
    const QRegion parts = exposedParts(painter, bounds);
    if (parts.isEmpty()) {
      draw();
      return;
    }
    const QTransform toLogical = painter.deviceTransform().inverted();
    for (const QRect& part : parts) {
      painter.save();
      painter.setClipRect(toLogical.mapRect(QRectF(part)), Qt::IntersectClip);
      draw();
      painter.restore();
    }
  }

private:
  // What of `bounds` (logical units) is to be painted, in device pixels;
  // empty when the painter's clip is simple already or cannot be told.
  static QRegion exposedParts(QPainter& painter, const QRectF& bounds);

  QSizeF size_{0, 0};
  bool live_ = false;
};

}  // namespace mix
