/*
 * Draws a focus outline over a control as its child item, hidden until focus arrives from the
 * keyboard. The control supplies the outline through setPath() and reports focus through focusIn()
 * and focusOut(); the ring remembers whether the keyboard brought the focus.
 */
#include "app_core/views/shared/focus_ring.h"

#include <QPainter>

#include "app_core/views/shared/control_keys.h"

namespace mix {

FocusRing::FocusRing(QGraphicsItem* control) : QGraphicsItem(control) {
  setAcceptedMouseButtons(Qt::NoButton);
  setVisible(false);
}

void FocusRing::setPath(const QPainterPath& path) {
  if (path == path_) return;
  prepareGeometryChange();
  path_ = path;
}

QPainterPath FocusRing::around(const QRectF& rect, qreal radius, qreal space) {
  // The path is the middle of the stroke, so half its width is added to leave exactly `space`
  // clear. The radius grows equally, keeping the corners concentric.
  const qreal out = space + strokeWidth / 2;
  QPainterPath path;
  path.addRoundedRect(rect.adjusted(-out, -out, out, out), radius + out, radius + out);
  return path;
}

QPainterPath FocusRing::aroundCircle(QPointF centre, qreal radius) {
  const qreal r = radius + gap + strokeWidth / 2;
  QPainterPath path;
  path.addEllipse(centre, r, r);
  return path;
}

void FocusRing::focusIn(Qt::FocusReason reason) {
  // A reason that says nothing leaves fromKeyboard_ as it was, so the ring returns with the window
  // if it showed before.
  if (const std::optional<bool> ring = ControlKeys::ringFor(reason)) fromKeyboard_ = *ring;
  show(true);
}

void FocusRing::focusOut() { show(false); }

void FocusRing::show(bool focused) { setVisible(focused && fromKeyboard_); }

QRectF FocusRing::boundingRect() const {
  // Half the stroke lies outside the path; the extra unit leaves room for antialiased edges.
  const qreal half = strokeWidth / 2 + 1;
  return path_.boundingRect().adjusted(-half, -half, half, half);
}

void FocusRing::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setBrush(Qt::NoBrush);
  painter->setPen(QPen(color, strokeWidth));
  painter->drawPath(path_);
  painter->restore();
}

}  // namespace mix
