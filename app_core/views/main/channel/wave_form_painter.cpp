#include "app_core/views/main/channel/wave_form_painter.h"

#include <algorithm>
#include <cmath>

#include "app_core/views/main/channel/wave_form_visualizer.h"

namespace mix {

namespace {

constexpr QColor boxColor{0x00, 0x00, 0x00};

}  // namespace

WaveFormPainter::WaveFormPainter(QSizeF size, const WaveDataList& list, int scale, const QTransform& device)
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

void WaveFormPainter::paintBox(QPainter& p, double left, double right) {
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

void WaveFormPainter::paintEmpty(QPainter& p) const {
  p.setPen(QPen(WaveFormGeometry::previousSweepColor, WaveFormGeometry::emptyLineWidth));
  p.setBrush(Qt::NoBrush);
  p.drawLine(geometry_.emptyLine());
}

void WaveFormPainter::paintSamples(QPainter& p, double left, double right) {
  const double from = std::max(left, 0.0), to = std::min(right, size_.width());
  if (to <= from || n_ == 0) return;
  const int writeIndex = std::clamp(list_.writeIndex, -1, n_ - 1);
  stretches(writeIndex + 1, n_ - 1, from, to);
  fill(p, stretches_, WaveFormGeometry::previousSweepColor);
  stretches(0, writeIndex, from, to);
  fill(p, stretches_, WaveFormGeometry::currentSweepColor);
}

void WaveFormPainter::paintCursor(QPainter& p) {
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

void WaveFormPainter::fillColumns(QPainter& p, double a, double b, double top, double bottom,
                                  const QColor& color) const {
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

void WaveFormPainter::stretchColumns(QPainter& p, double a, double b, const QColor& color) {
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

void WaveFormPainter::fill(QPainter& p, const std::vector<Stretch>& stretches, const QColor& color) {
  if (stretches.empty()) return;
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  box_.outline(stretches, [&](const QPointF* points, int count) { p.drawPolygon(points, count); });
}

void WaveFormPainter::stretches(int first, int last, double from, double to) {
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

}  // namespace mix
