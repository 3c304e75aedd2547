#include "app_core/views/shared/box_fill.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <optional>

namespace mix::boxfill {

namespace {

// Where a painter without rotation or shear maps logical coordinates, one
// axis at a time; none for any other painter.
struct Axes {
  qreal sx, dx, sy, dy;
  qreal toDeviceY(qreal y) const { return sy * y + dy; }
  qreal fromDeviceY(qreal y) const { return (y - dy) / sy; }
  qreal toDeviceX(qreal x) const { return sx * x + dx; }
  qreal fromDeviceX(qreal x) const { return (x - dx) / sx; }
};

std::optional<Axes> axesOf(const QPainter& painter) {
  const QTransform t = painter.deviceTransform();
  if (t.type() > QTransform::TxScale || t.m11() <= 0 || t.m22() <= 0) return std::nullopt;
  return Axes{t.m11(), t.dx(), t.m22(), t.dy()};
}

// A little under a device pixel's thousandth, for values that are meant to
// lie on a pixel edge.
constexpr qreal edgeSlack = 1e-3;

}  // namespace

void fillRoundedRect(QPainter& painter, const QRectF& rect, qreal radius, const QBrush& brush, Corners corners) {
  const QRectF r = rect.normalized();
  if (r.isEmpty()) return;
  const qreal rx = std::min(radius, r.width() / 2);
  const qreal ry = std::min(radius, r.height() / 2);
  const bool roundTop = rx > 0 && ry > 0 && (corners & (topLeft | topRight));
  const bool roundBottom = rx > 0 && ry > 0 && (corners & (bottomLeft | bottomRight));
  const auto axes = axesOf(painter);
  // The body runs between device pixel edges, below the upper corners' rows
  // and above the lower ones', so that no pixel is covered by both parts.
  qreal bodyTop = r.top(), bodyBottom = r.bottom();
  if (axes) {
    if (roundTop) bodyTop = axes->fromDeviceY(std::ceil(axes->toDeviceY(r.top() + ry) - edgeSlack));
    if (roundBottom) bodyBottom = axes->fromDeviceY(std::floor(axes->toDeviceY(r.bottom() - ry) + edgeSlack));
  }
  QPainterPath whole;
  if (!axes || bodyBottom <= bodyTop) {
    // Turned, or too short for a body: the outline whole.
    whole.addRoundedRect(r, rx, ry);
    painter.fillPath(whole, brush);
    return;
  }
  const qreal l = r.left(), t = r.top(), rt = r.right(), b = r.bottom();
  const qreal w2 = 2 * rx, h2 = 2 * ry;
  if (roundTop) {
    // The corners as QPainterPath::addRoundedRect draws them: the same arcs.
    QPainterPath strip;
    strip.moveTo(l, bodyTop);
    if (corners & topLeft) {
      strip.lineTo(l, t + ry);
      strip.arcTo(QRectF(l, t, w2, h2), 180, -90);
    } else {
      strip.lineTo(l, t);
    }
    if (corners & topRight) {
      strip.arcTo(QRectF(rt - w2, t, w2, h2), 90, -90);
    } else {
      strip.lineTo(rt, t);
    }
    strip.lineTo(rt, bodyTop);
    strip.closeSubpath();
    painter.fillPath(strip, brush);
  }
  if (roundBottom) {
    QPainterPath strip;
    strip.moveTo(rt, bodyBottom);
    if (corners & bottomRight) {
      strip.lineTo(rt, b - ry);
      strip.arcTo(QRectF(rt - w2, b - h2, w2, h2), 0, -90);
    } else {
      strip.lineTo(rt, b);
    }
    if (corners & bottomLeft) {
      strip.arcTo(QRectF(l, b - h2, w2, h2), 270, -90);
    } else {
      strip.lineTo(l, b);
    }
    strip.lineTo(l, bodyBottom);
    strip.closeSubpath();
    painter.fillPath(strip, brush);
  }
  painter.fillRect(QRectF(l, bodyTop, r.width(), bodyBottom - bodyTop), brush);
}

void fillRightArrow(QPainter& painter, const QRectF& rect, qreal tipStart, const QBrush& brush) {
  const QRectF r = rect.normalized();
  if (r.isEmpty()) return;
  const auto axes = axesOf(painter);
  // The body ends, and the tip begins, on a device pixel edge.
  qreal start = std::clamp(tipStart, r.left(), r.right());
  if (axes) start = axes->fromDeviceX(std::floor(axes->toDeviceX(start) + edgeSlack));
  const bool body = axes && start > r.left();
  if (body) painter.fillRect(QRectF(r.left(), r.top(), start - r.left(), r.height()), brush);
  const qreal from = body ? start : r.left();
  const qreal corner = std::max(from, std::clamp(tipStart, r.left(), r.right()));
  QPainterPath tip;
  tip.moveTo(from, r.top());
  tip.lineTo(corner, r.top());
  tip.lineTo(r.right(), r.center().y());
  tip.lineTo(corner, r.bottom());
  tip.lineTo(from, r.bottom());
  tip.closeSubpath();
  painter.fillPath(tip, brush);
}

}  // namespace mix::boxfill
