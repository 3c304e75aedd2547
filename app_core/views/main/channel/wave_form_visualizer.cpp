#include "app_core/views/main/channel/wave_form_visualizer.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <vector>

#include "app_core/views/main/channel/wave_form_geometry.h"

namespace mix {

namespace {

constexpr QColor boxColor{0x00, 0x00, 0x00};

// Paints the samples over the box; one brush, only its colour changes.
//
// The bars of one colour are filled as one outline, the union of their
// shapes: the same picture as filling them one by one (they share a colour
// and overlap), without the seams that two partly covered edges leave in
// one pixel, and a few long spans per row instead of one short span per bar.
// All grey bars come before all blue ones in the queue, so grey goes first.
//
// Only outlines that reach a rounded corner are clipped to the box: the
// anti-aliased clip is set where it is needed, since a clip path on the
// painter slows every fill. The pieces split at pixel edges, so they meet
// without a seam.
class WaveFormPainter {
public:
  WaveFormPainter(QSizeF size, const WaveDataList& list, int scale, const QTransform& device)
      : size_(size),
        list_(list),
        n_(static_cast<int>(list.size())),
        geometry_(size, n_, list.writeIndex, scale) {
    const double r = WaveFormVisualizer::cornerRadius;
    box_.addRoundedRect(QRectF(QPointF(0, 0), size), r, r);
    cornersLeft_ = r;
    cornersRight_ = size.width() - r;
    if (device.type() <= QTransform::TxScale && device.m11() > 0) {
      // The first and last pixel edges clear of the corners.
      cornersLeft_ = (std::ceil(r * device.m11() + device.dx()) - device.dx()) / device.m11();
      cornersRight_ = (std::floor((size.width() - r) * device.m11() + device.dx()) - device.dx()) / device.m11();
    }
  }

  const WaveFormGeometry& geometry() const { return geometry_; }

  // The box from `left` to `right`; away from the corners it is a rectangle.
  void paintBox(QPainter& p, double left, double right) const {
    if (left >= cornersLeft_ && right <= cornersRight_) p.fillRect(QRectF(QPointF(0, 0), size_), boxColor);
    else p.fillPath(box_, boxColor);
  }

  void paintEmpty(QPainter& p) const {
    p.setPen(QPen(WaveFormGeometry::previousSweepColor, WaveFormGeometry::emptyLineWidth));
    p.setBrush(Qt::NoBrush);
    p.drawLine(geometry_.emptyLine());
  }

  // The samples' bars between `left` and `right`.
  void paintSamples(QPainter& p, double left, double right) const {
    std::vector<QRectF> grey, blue;
    grey.reserve(static_cast<std::size_t>(n_));
    blue.reserve(static_cast<std::size_t>(n_));
    // Bars outside the columns are left out, but a corner piece is drawn
    // whole (see paintRun).
    const double from = left < cornersLeft_ ? 0 : left;
    const double to = right > cornersRight_ ? size_.width() : right;
    const double step = geometry_.step();
    const WaveQueue& samples = *list_.samples;
    for (int i = 0; i < n_; ++i) {
      const double x0 = step * WaveFormGeometry::slot(list_.writeIndex, i, n_);
      if (x0 + step + 0.5 <= from || x0 >= to) continue;
      const WaveBar bar = geometry_.bar(i, samples[static_cast<std::size_t>(i)]);
      (bar.currentSweep ? blue : grey).push_back(bar.span());
    }
    // Left to right, as the envelope wants them.
    const auto byX = [](const QRectF& a, const QRectF& b) { return a.left() < b.left(); };
    std::sort(grey.begin(), grey.end(), byX);
    std::sort(blue.begin(), blue.end(), byX);
    paintRun(p, grey, WaveFormGeometry::previousSweepColor, left, right);
    paintRun(p, blue, WaveFormGeometry::currentSweepColor, left, right);
  }

  void paintCursor(QPainter& p) const {
    const auto cursor = geometry_.cursor();
    if (!cursor) return;
    const QRectF r = cursor->intersected(QRectF(QPointF(0, 0), size_));
    if (r.isEmpty()) return;
    if (r.left() < cornersLeft_ || r.right() > cornersRight_) {
      clippedToBox(p, [&] { p.fillRect(r, WaveFormGeometry::cursorColor); });
    } else {
      p.fillRect(r, WaveFormGeometry::cursorColor);
    }
  }

private:
  // The clip comes from the box alone, so a pixel on the arc is cut the same
  // whatever is drawn through it.
  template <class Draw>
  void clippedToBox(QPainter& p, Draw draw) const {
    p.save();
    p.setClipPath(box_, Qt::IntersectClip);
    draw();
    p.restore();
  }

  void paintRun(QPainter& p, const std::vector<QRectF>& spans, const QColor& color, double left, double right) const {
    if (spans.empty()) return;
    const double r = WaveFormVisualizer::cornerRadius;
    const double pieces[4] = {0, cornersLeft_, cornersRight_, size_.width()};
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    for (int k = 0; k < 3; ++k) {
      if (std::min(pieces[k + 1], right) <= std::max(pieces[k], left)) continue;
      // A corner piece is always cut whole, so that its cut outline, and the
      // pixels along the arc, do not depend on which columns are redrawn.
      const double from = k == 1 ? std::max(pieces[k], left) : pieces[k];
      const double to = k == 1 ? std::min(pieces[k + 1], right) : pieces[k + 1];
      const QPolygonF outline = envelope(spans, from, to);
      if (outline.isEmpty()) continue;
      const QRectF bounds = outline.boundingRect();
      if (k != 1 && (bounds.top() < r || bounds.bottom() > size_.height() - r)) {
        clippedToBox(p, [&] { p.drawPolygon(outline); });
      } else {
        p.drawPolygon(outline);
      }
    }
  }

  // The union of spans sorted by their left edges, between `from` and `to`:
  // along the top its highest edge, back along the bottom its lowest. Spans
  // all hold the centre strip, so the union is one piece.
  static QPolygonF envelope(const std::vector<QRectF>& spans, double from, double to) {
    std::vector<double> xs;
    xs.reserve(spans.size() * 2 + 2);
    xs.push_back(from);
    xs.push_back(to);
    for (const QRectF& s : spans) {
      if (s.left() > from && s.left() < to) xs.push_back(s.left());
      if (s.right() > from && s.right() < to) xs.push_back(s.right());
    }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    QPolygonF top, bottom;
    std::size_t first = 0;
    for (std::size_t j = 0; j + 1 < xs.size(); ++j) {
      const double a = xs[j], b = xs[j + 1], mid = (a + b) / 2;
      while (first < spans.size() && spans[first].right() <= mid) ++first;
      double t = 0, bt = 0;
      bool covered = false;
      for (std::size_t i = first; i < spans.size() && spans[i].left() <= mid; ++i) {
        if (spans[i].right() <= mid) continue;
        t = covered ? std::min(t, spans[i].top()) : spans[i].top();
        bt = covered ? std::max(bt, spans[i].bottom()) : spans[i].bottom();
        covered = true;
      }
      if (!covered) {
        // A run is contiguous; a hole can only be at its ends.
        if (!top.isEmpty()) break;
        continue;
      }
      addCorner(top, a, b, t);
      addCorner(bottom, a, b, bt);
    }
    if (top.isEmpty()) return {};
    QPolygonF outline = top;
    for (auto it = bottom.crbegin(); it != bottom.crend(); ++it) outline << *it;
    return outline;
  }

  // Extends a step line by the level `y` from `a` to `b`, merging equal levels.
  static void addCorner(QPolygonF& line, double a, double b, double y) {
    if (!line.isEmpty() && line.last().y() == y) {
      line.last().setX(b);
      return;
    }
    line << QPointF(a, y) << QPointF(b, y);
  }

  QSizeF size_;
  const WaveDataList& list_;
  int n_;
  WaveFormGeometry geometry_;
  QPainterPath box_;
  double cornersLeft_ = 0;
  double cornersRight_ = 0;
};

}  // namespace

// The picture of the box as last drawn, without the cursor, and what it shows.
struct WaveFormVisualizer::Drawn {
  QImage image;
  QTransform scale;  // logical units to the image's pixels
  QSizeF size;
  int valueScale = 0;
  const WaveQueue* queue = nullptr;
  std::uint64_t additions = 0;
  int writeIndex = 0;
};

WaveFormVisualizer::WaveFormVisualizer(QGraphicsItem* parent) : ViewItem(parent) {
  setAcceptedMouseButtons(Qt::NoButton);
}

WaveFormVisualizer::~WaveFormVisualizer() = default;

void WaveFormVisualizer::setParams(WaveDataList list, int scale) {
  list_ = std::move(list);
  scale_ = scale;
  // Repaints also when the list is the same queue with new contents.
  update();
}

void WaveFormVisualizer::paintBox(QPainter& painter, QSizeF size, const WaveDataList& list, int scale) {
  const WaveFormPainter waveForm(size, list, scale, painter.deviceTransform());
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  waveForm.paintBox(painter, -1, size.width() + 1);
  if (list.size() == 0) {
    waveForm.paintEmpty(painter);
  } else {
    waveForm.paintSamples(painter, -1, size.width() + 1);
    waveForm.paintCursor(painter);
  }
  painter.restore();
}

void WaveFormVisualizer::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  const QTransform device = painter->deviceTransform();
  const int n = static_cast<int>(list_.size());
  // Nothing worth keeping, or a turned or mirrored painter the image cannot
  // follow.
  const bool upright = device.type() <= QTransform::TxScale && device.m11() > 0 && device.m22() > 0;
  if (n == 0 || !upright || size().isEmpty()) {
    drawn_.reset();
    lastPaint_ = LastPaint::direct;
    paintBox(*painter, size(), list_, scale_);
    return;
  }

  // The image starts at a whole device pixel; the item's fraction of a pixel
  // is drawn into it, so blitting it changes nothing.
  const QPointF origin = device.map(QPointF(0, 0));
  const QPointF whole(std::floor(origin.x()), std::floor(origin.y()));
  const QTransform toImage = QTransform::fromScale(device.m11(), device.m22()) *
                             QTransform::fromTranslate(origin.x() - whole.x(), origin.y() - whole.y());
  const WaveFormPainter waveForm(size(), list_, scale_, toImage);

  const bool sameView = drawn_ && drawn_->scale == toImage && drawn_->size == size() && drawn_->valueScale == scale_ &&
                        drawn_->queue == list_.samples.get();
  const std::uint64_t added = sameView ? list_.samples->additions() - drawn_->additions : 0;
  // The slots written since the last paint, if they can be redrawn alone: the
  // sweep has not passed the right end (which greys every other slot).
  const bool partial = sameView && added > 0 && added < static_cast<std::uint64_t>(n) &&
                       list_.writeIndex > drawn_->writeIndex &&
                       static_cast<std::uint64_t>(list_.writeIndex - drawn_->writeIndex) == added;
  const bool reused = sameView && added == 0 && list_.writeIndex == drawn_->writeIndex;

  if (!reused) {
    if (!partial) {
      drawn_ = std::make_unique<Drawn>();
      const QRectF deviceRect = toImage.mapRect(rect());
      drawn_->image = QImage(QSize(static_cast<int>(std::ceil(deviceRect.right())),
                                   static_cast<int>(std::ceil(deviceRect.bottom()))),
                             QImage::Format_ARGB32_Premultiplied);
      drawn_->scale = toImage;
      drawn_->size = size();
      drawn_->valueScale = scale_;
      drawn_->queue = list_.samples.get();
    }
    QPainter p(&drawn_->image);
    p.setRenderHint(QPainter::Antialiasing);
    double left = -1, right = size().width() + 1;
    if (partial) {
      // Whole pixel columns from the first new slot to the last one's
      // overlap; every bar that meets them is drawn again, in order.
      const double step = waveForm.geometry().step();
      const double x0 = (drawn_->writeIndex + 1) * step;
      const double x1 = (list_.writeIndex + 1) * step + 0.5;
      const int c0 = static_cast<int>(std::floor(toImage.map(QPointF(x0, 0)).x()));
      const int c1 = static_cast<int>(std::ceil(toImage.map(QPointF(x1, 0)).x()));
      const QRect columns(c0, 0, c1 - c0, drawn_->image.height());
      p.setClipRect(columns);
      left = (c0 - toImage.dx()) / toImage.m11();
      right = (c1 - toImage.dx()) / toImage.m11();
      lastPaint_ = LastPaint::partial;
    } else {
      lastPaint_ = LastPaint::full;
    }
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(p.hasClipping() ? p.clipBoundingRect() : QRectF(drawn_->image.rect()), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setTransform(toImage);
    waveForm.paintBox(p, left, right);
    waveForm.paintSamples(p, left, right);
    p.end();
    drawn_->additions = list_.samples->additions();
    drawn_->writeIndex = list_.writeIndex;
  } else {
    lastPaint_ = LastPaint::reused;
  }

  painter->save();
  const QTransform world = painter->worldTransform();
  painter->setWorldTransform(QTransform::fromTranslate(whole.x(), whole.y()) * device.inverted() * world);
  painter->drawImage(QPointF(0, 0), drawn_->image);
  painter->restore();
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  waveForm.paintCursor(*painter);
  painter->restore();
}

}  // namespace mix
