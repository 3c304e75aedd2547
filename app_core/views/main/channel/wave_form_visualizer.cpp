#include "app_core/views/main/channel/wave_form_visualizer.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "app_core/views/main/channel/wave_form_geometry.h"

namespace mix {

namespace {

constexpr QColor boxColor{0x00, 0x00, 0x00};

// Columns from `a` to `b` filled between one top and one bottom edge.
struct Stretch {
  double a = 0;
  double b = 0;
  double top = 0;
  double bottom = 0;
};

// The rounded box's outline as a polyline, and shapes cut to it.
//
// The anti-aliased clip path that cutting needs is dear: the raster engine
// fills a mask of the whole box for it and then blends every span through
// the mask. Everything drawn here is a run of columns between a top and a
// bottom edge, so it is cut by lowering its edges onto the corner arcs
// instead, and filled as one polygon.
class BoxOutline {
public:
  BoxOutline(QSizeF size, double radius)
      : w_(size.width()), h_(size.height()), r_(std::max(0.0, std::min({radius, w_ / 2, h_ / 2}))) {
    // The left corner from its bottom end (x = 0) to its top end (x = r):
    // the same points whatever is drawn, so the pixels along the arc come
    // out alike whether the whole box is drawn or a few of its columns.
    for (int j = 0; j <= arcSegments; ++j) {
      const double angle = std::numbers::pi / 2 * j / arcSegments;
      arcX_[static_cast<std::size_t>(j)] = r_ - r_ * std::cos(angle);
      arcDepth_[static_cast<std::size_t>(j)] = r_ - r_ * std::sin(angle);
    }
  }

  double radius() const { return r_; }

  // Whether columns from `a` to `b` stay clear of the corners.
  bool clearOfCorners(double a, double b) const { return a >= r_ && b <= w_ - r_; }

  // The polygons of `stretches`, left to right, cut to the box: the top
  // edge left to right, then the bottom edge back. A gap between two
  // stretches starts a new polygon.
  template <class Fill>
  void outline(const std::vector<Stretch>& stretches, Fill fill) {
    top_.clear();
    bottom_.clear();
    // Two points a stretch along each edge, and the arcs' bends.
    const std::size_t most = 2 * stretches.size() + 4 * arcSegments + 8;
    top_.reserve(2 * most);
    bottom_.reserve(most);
    for (std::size_t i = 0; i < stretches.size(); ++i) {
      const Stretch& s = stretches[i];
      if (i > 0 && stretches[i - 1].b != s.a) flush(fill);
      if (clearOfCorners(s.a, s.b)) {
        level(top_, s.a, s.b, s.top);
        level(bottom_, s.a, s.b, s.bottom);
      } else {
        edge(s.a, s.b, s.top, false, top_);
        edge(s.a, s.b, h_ - s.bottom, true, bottom_);
      }
    }
    flush(fill);
  }

private:
  static constexpr int arcSegments = 4;

  // How far the box's edge lies inside the top (and the bottom) at x.
  double inset(double x) const {
    if (x > w_ - r_) x = w_ - x;  // the right corners mirror the left ones
    else if (x >= r_) return 0;
    if (x <= 0) return r_;
    std::size_t j = 0;
    while (j + 2 <= arcSegments && arcX_[j + 1] < x) ++j;
    const double t = (x - arcX_[j]) / (arcX_[j + 1] - arcX_[j]);
    return arcDepth_[j] + t * (arcDepth_[j + 1] - arcDepth_[j]);
  }

  // Appends a level stretch of an edge from `a` to `b`, where the edge so far
  // ends at `a`.
  static void level(std::vector<QPointF>& line, double a, double b, double y) {
    const std::size_t n = line.size();
    if (n > 0 && line[n - 1].y() == y) {
      // The same level goes on.
      if (n > 1 && line[n - 2].y() == y) line[n - 1].setX(b);
      else line.emplace_back(b, y);
      return;
    }
    line.emplace_back(a, y);
    line.emplace_back(b, y);
  }

  // Appends the edge `depth` in from the top (or the bottom) over the
  // columns from `a` to `b`, lowered onto the box's edge where that is
  // deeper.
  void edge(double a, double b, double depth, bool fromBottom, std::vector<QPointF>& line) const {
    const auto put = [&](double x, double d) {
      const double y = fromBottom ? h_ - d : d;
      const std::size_t n = line.size();
      // Points along one level in a row only lengthen it.
      if (n >= 2 && line[n - 1].y() == y && line[n - 2].y() == y) {
        line[n - 1].setX(x);
        return;
      }
      line.emplace_back(x, y);
    };
    if (clearOfCorners(a, b)) {
      put(a, depth);
      put(b, depth);
      return;
    }
    double px = a, pi = inset(a);
    put(a, std::max(depth, pi));
    // Between two bends the arc is straight: the edge leaves it or meets it
    // where the two cross.
    const auto to = [&](double x, double i) {
      if ((pi - depth) * (i - depth) < 0) put(px + (depth - pi) / (i - pi) * (x - px), depth);
      put(x, std::max(depth, i));
      px = x;
      pi = i;
    };
    for (std::size_t j = 1; j <= arcSegments; ++j) {
      if (arcX_[j] > a && arcX_[j] < b) to(arcX_[j], arcDepth_[j]);
    }
    for (std::size_t j = arcSegments + 1; j-- > 0;) {
      const double x = w_ - arcX_[j];
      if (x > a && x < b) to(x, arcDepth_[j]);
    }
    to(b, inset(b));
  }

  template <class Fill>
  void flush(Fill fill) {
    if (!top_.empty()) {
      top_.insert(top_.end(), bottom_.rbegin(), bottom_.rend());
      fill(top_.data(), static_cast<int>(top_.size()));
    }
    top_.clear();
    bottom_.clear();
  }

  double w_;
  double h_;
  double r_;
  std::array<double, arcSegments + 1> arcX_{};
  std::array<double, arcSegments + 1> arcDepth_{};
  std::vector<QPointF> top_;
  std::vector<QPointF> bottom_;
};

// Paints the samples over the box; one brush, only its colour changes.
//
// The bars of one colour are filled as one outline, the union of their
// shapes: the same picture as filling them one by one (they share a colour
// and overlap), without the seams that two partly covered edges leave in
// one pixel, and a few long spans per row instead of one short span per bar.
// The grey slots, right of the write index, come before the blue ones in the
// queue, so grey goes first.
class WaveFormPainter {
public:
  // `device`: the painter's transform to its device, which tells whether the
  // box lies on whole pixels.
  WaveFormPainter(QSizeF size, const WaveDataList& list, int scale, const QTransform& device)
      : size_(size),
        list_(list),
        n_(static_cast<int>(list.size())),
        geometry_(size, n_, list.writeIndex, scale),
        box_(size, WaveFormVisualizer::cornerRadius),
        device_(device) {
    const auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
    rowsOnPixels_ = device.type() <= QTransform::TxScale && device.m11() > 0 && device.m22() > 0 &&
                    whole(device.dy()) && whole(device.dy() + size.height() * device.m22());
    if (rowsOnPixels_) {
      // The rows the corner arcs pass through, in whole pixels.
      arcRows_ = std::ceil(box_.radius() * device.m22() - 1e-6) / device.m22();
      rowsOnPixels_ = 2 * arcRows_ < size.height();
    }
    reach_.reserve(static_cast<std::size_t>(n_));
    stretches_.reserve(static_cast<std::size_t>(2 * n_ + 2));
  }

  const WaveFormGeometry& geometry() const { return geometry_; }

  // The box from `left` to `right`.
  void paintBox(QPainter& p, double left, double right) {
    const double a = std::max(left, 0.0), b = std::min(right, size_.width());
    if (b <= a) return;
    const double h = size_.height();
    if (rowsOnPixels_) {
      // Top and bottom on pixel edges: away from the arcs, anti-aliasing
      // only matters in the end columns, and plain fills are many times
      // cheaper than the general scan conversion of the rows.
      if (box_.clearOfCorners(a, b)) {
        fillColumns(p, a, b, 0, h, boxColor);
        return;
      }
      fillColumns(p, a, b, arcRows_, h - arcRows_, boxColor);
      fill(p, {Stretch{a, b, 0, arcRows_}}, boxColor);
      fill(p, {Stretch{a, b, h - arcRows_, h}}, boxColor);
      return;
    }
    if (box_.clearOfCorners(a, b)) {
      p.fillRect(QRectF(a, 0, b - a, h), boxColor);
      return;
    }
    fill(p, {Stretch{a, b, 0, h}}, boxColor);
  }

  void paintEmpty(QPainter& p) const {
    p.setPen(QPen(WaveFormGeometry::previousSweepColor, WaveFormGeometry::emptyLineWidth));
    p.setBrush(Qt::NoBrush);
    p.drawLine(geometry_.emptyLine());
  }

  // The samples' bars between `left` and `right`.
  void paintSamples(QPainter& p, double left, double right) {
    const double from = std::max(left, 0.0), to = std::min(right, size_.width());
    if (to <= from || n_ == 0) return;
    const int writeIndex = std::clamp(list_.writeIndex, -1, n_ - 1);
    stretches(writeIndex + 1, n_ - 1, from, to);
    fill(p, stretches_, WaveFormGeometry::previousSweepColor);
    stretches(0, writeIndex, from, to);
    fill(p, stretches_, WaveFormGeometry::currentSweepColor);
  }

  void paintCursor(QPainter& p) {
    const auto cursor = geometry_.cursor();
    if (!cursor) return;
    const double a = std::max(cursor->left(), 0.0), b = std::min(cursor->right(), size_.width());
    if (b <= a) return;
    if (!box_.clearOfCorners(a, b)) {
      fill(p, {Stretch{a, b, 0, size_.height()}}, WaveFormGeometry::cursorColor);
    } else if (rowsOnPixels_) {
      stretchColumns(p, a, b, WaveFormGeometry::cursorColor);
    } else {
      p.fillRect(QRectF(a, 0, b - a, size_.height()), WaveFormGeometry::cursorColor);
    }
  }

private:
  // Columns from `a` to `b`, between `top` and `bottom` on pixel edges: each
  // pixel column is covered by the share of it between a and b, which is
  // what anti-aliasing would blend it with, so the columns are filled
  // plainly in the colour made that much transparent.
  void fillColumns(QPainter& p, double a, double b, double top, double bottom, const QColor& color) const {
    if (bottom <= top) return;
    const double xa = device_.dx() + a * device_.m11(), xb = device_.dx() + b * device_.m11();
    const auto logical = [&](double x) { return (x - device_.dx()) / device_.m11(); };
    const auto columns = [&](double from, double to, double share) {
      if (share <= 1e-6 || to <= from) return;
      const QRectF r(logical(from), top, logical(to) - logical(from), bottom - top);
      if (share >= 1 - 1e-6) {
        p.fillRect(r, color);
        return;
      }
      QColor c = color;
      c.setAlphaF(static_cast<float>(share));
      // The raster engine hands a see-through fill of 96 rows or more to its
      // thread pool, whose hand-over costs far more than blending a column a
      // pixel wide: taller columns go in shorter pieces.
      const double piece = 64 / device_.m22();
      for (double y = r.top(); y < r.bottom(); y += piece) {
        p.fillRect(QRectF(r.left(), y, r.width(), std::min(piece, r.bottom() - y)), c);
      }
    };
    // Within a millionth of a pixel edge is on it.
    const double first = std::floor(xa + 1e-6), last = std::floor(xb - 1e-6);
    p.setRenderHint(QPainter::Antialiasing, false);
    if (first == last) {
      columns(first, first + 1, xb - xa);
    } else {
      // End columns covered whole join the inner ones.
      const double leftShare = first + 1 - xa, rightShare = xb - last;
      const bool leftWhole = leftShare >= 1 - 1e-6, rightWhole = rightShare >= 1 - 1e-6;
      if (!leftWhole) columns(first, first + 1, leftShare);
      columns(leftWhole ? first : first + 1, rightWhole ? last + 1 : last, 1);
      if (!rightWhole) columns(last, last + 1, rightShare);
    }
    p.setRenderHint(QPainter::Antialiasing, true);
  }

  // As fillColumns() over the full height, for a few columns: one row of
  // pixels, each the colour as far as its column is covered, stretched down
  // the box. Blitting a handful of pixels a row is cheaper than blending
  // each row of each column apart.
  void stretchColumns(QPainter& p, double a, double b, const QColor& color) {
    const double xa = device_.dx() + a * device_.m11(), xb = device_.dx() + b * device_.m11();
    const double first = std::floor(xa + 1e-6), end = std::ceil(xb - 1e-6);
    const int count = static_cast<int>(end - first);
    if (count <= 0) return;
    if (row_.width() != count) row_ = QImage(count, 1, QImage::Format_ARGB32_Premultiplied);
    QRgb* pixels = reinterpret_cast<QRgb*>(row_.scanLine(0));
    for (int i = 0; i < count; ++i) {
      const double share = std::clamp(std::min(xb, first + i + 1) - std::max(xa, first + i), 0.0, 1.0);
      pixels[i] = qPremultiply(qRgba(color.red(), color.green(), color.blue(), qRound(share * 255)));
    }
    const auto logical = [&](double x) { return (x - device_.dx()) / device_.m11(); };
    // Each pixel goes to its column as it is, not blended with its neighbours.
    const bool smooth = p.testRenderHint(QPainter::SmoothPixmapTransform);
    if (smooth) p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QRectF(logical(first), 0, logical(end) - logical(first), size_.height()), row_);
    if (smooth) p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  }

  void fill(QPainter& p, const std::vector<Stretch>& stretches, const QColor& color) {
    if (stretches.empty()) return;
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    box_.outline(stretches, [&](const QPointF* points, int count) { p.drawPolygon(points, count); });
  }

  // The union of the bars of slots `first` to `last` between `from` and
  // `to`, into stretches_.
  void stretches(int first, int last, double from, double to) {
    stretches_.clear();
    const double step = geometry_.step();
    if (first > last || step <= 0) return;
    const double width = step + 0.5;
    // Only the bars that reach into the columns.
    first = std::max(first, static_cast<int>(std::floor((from - width) / step)));
    last = std::min(last, static_cast<int>(std::ceil(to / step)));
    if (first > last) return;
    reach_.clear();
    // Slot k holds the sample k - writeIndex - 1 places after the oldest.
    const int oldest = ((first - list_.writeIndex - 1) % n_ + n_) % n_;
    list_.samples->visit(static_cast<std::size_t>(oldest), static_cast<std::size_t>(last - first + 1),
                         [&](const visualizer::WaveData& sample) { reach_.push_back(geometry_.reach(sample)); });
    const auto add = [&](double a, double b, double top, double bottom) {
      a = std::max(a, from);
      b = std::min(b, to);
      if (a >= b) return;
      Stretch* previous = stretches_.empty() ? nullptr : &stretches_.back();
      if (previous && previous->b == a && previous->top == top && previous->bottom == bottom) {
        previous->b = b;
      } else {
        stretches_.push_back({a, b, top, bottom});
      }
    };
    if (width <= 2 * step) {
      // A bar reaches half a unit into the next slot and no further: each
      // slot has a stretch shared with the bar before and one of its own.
      for (int k = first; k <= last; ++k) {
        const WaveReach& r = reach_[static_cast<std::size_t>(k - first)];
        const double x0 = step * k;
        double own = x0;
        if (k > first) {
          const WaveReach& before = reach_[static_cast<std::size_t>(k - first - 1)];
          own = step * (k - 1) + width;
          add(x0, own, std::min(before.top, r.top), std::max(before.bottom, r.bottom));
        }
        add(own, k < last ? step * (k + 1) : x0 + width, r.top, r.bottom);
      }
      return;
    }
    // Narrow slots: bars begin and end in slot order, so the bars over x are
    // those from the first not yet ended to the last begun.
    int begun = first, ended = first;
    double x = step * first;
    while (ended <= last) {
      while (begun <= last && step * begun <= x) ++begun;
      while (ended < begun && step * ended + width <= x) ++ended;
      if (ended > last) break;
      double next = step * ended + width;
      if (begun <= last) next = std::min(next, step * begun);
      double top = reach_[static_cast<std::size_t>(ended - first)].top;
      double bottom = reach_[static_cast<std::size_t>(ended - first)].bottom;
      for (int k = ended + 1; k < begun; ++k) {
        top = std::min(top, reach_[static_cast<std::size_t>(k - first)].top);
        bottom = std::max(bottom, reach_[static_cast<std::size_t>(k - first)].bottom);
      }
      add(x, next, top, bottom);
      x = next;
    }
  }

  QSizeF size_;
  const WaveDataList& list_;
  int n_;
  WaveFormGeometry geometry_;
  BoxOutline box_;
  QTransform device_;
  bool rowsOnPixels_ = false;
  double arcRows_ = 0;
  std::vector<WaveReach> reach_;
  std::vector<Stretch> stretches_;
  QImage row_;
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
  WaveFormPainter waveForm(size, list, scale, painter.deviceTransform());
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
  WaveFormPainter waveForm(size(), list_, scale_, toImage);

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
      const QRectF deviceRect = toImage.mapRect(rect());
      const QSize imageSize(static_cast<int>(std::ceil(deviceRect.right())),
                            static_cast<int>(std::ceil(deviceRect.bottom())));
      // The image is drawn over whole, so one of the right size serves again.
      if (!drawn_ || drawn_->image.size() != imageSize) {
        drawn_ = std::make_unique<Drawn>();
        drawn_->image = QImage(imageSize, QImage::Format_ARGB32_Premultiplied);
      }
      drawn_->scale = toImage;
      drawn_->size = size();
      drawn_->valueScale = scale_;
      drawn_->queue = list_.samples.get();
    }
    QPainter p(&drawn_->image);
    double left = -1, right = size().width() + 1;
    QRect cleared = drawn_->image.rect();
    if (partial) {
      // Whole pixel columns from the first new slot to the last one's
      // overlap; every bar that meets them is drawn again, in order.
      const double step = waveForm.geometry().step();
      const double x0 = (drawn_->writeIndex + 1) * step;
      const double x1 = (list_.writeIndex + 1) * step + 0.5;
      const int c0 = static_cast<int>(std::floor(toImage.map(QPointF(x0, 0)).x()));
      const int c1 = static_cast<int>(std::ceil(toImage.map(QPointF(x1, 0)).x()));
      // Everything drawn there is cut at these pixel edges, so no clip is
      // needed (one would cost every span a test).
      cleared = QRect(c0, 0, c1 - c0, drawn_->image.height()) & drawn_->image.rect();
      left = (c0 - toImage.dx()) / toImage.m11();
      right = (c1 - toImage.dx()) / toImage.m11();
      lastPaint_ = LastPaint::partial;
    } else {
      lastPaint_ = LastPaint::full;
    }
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(cleared, Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setRenderHint(QPainter::Antialiasing);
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
