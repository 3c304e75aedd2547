/*
 * Draws a white disc that grows from the press point and fades after the release. A press stops
 * both animations and restarts the spread; a release starts the fade, whose natural end is what
 * returns the phase to idle. Each animation step calls the repaint callback, and paint() reads the
 * radius and alpha from the animations' current values.
 */
#include "app_core/views/shared/ink_ripple.h"

#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <algorithm>

namespace mix {

InkRipple::InkRipple(QObject* owner, std::function<void()> onFrame) {
  spread_ = new QVariantAnimation(owner);
  spread_->setDuration(spreadMilliseconds);
  spread_->setStartValue(0.0);
  spread_->setEndValue(1.0);
  spread_->setEasingCurve(QEasingCurve::OutCubic);
  fade_ = new QVariantAnimation(owner);
  fade_->setDuration(fadeMilliseconds);
  fade_->setStartValue(maxAlpha);
  fade_->setEndValue(0.0);
  QObject::connect(spread_, &QVariantAnimation::valueChanged, owner, [onFrame](const QVariant&) { onFrame(); });
  QObject::connect(fade_, &QVariantAnimation::valueChanged, owner, [onFrame](const QVariant&) { onFrame(); });
  // The handler keeps this object's address, so the ripple must stay where it was built while the
  // owner lives.
  QObject::connect(fade_, &QVariantAnimation::finished, owner, [this, onFrame] {
    phase_ = Phase::idle;
    onFrame();
  });
}

void InkRipple::press(QPointF at, const QRectF& bounds) {
  centre_ = at;
  maxRadius_ = 0;
  // The farthest corner sets the full radius, so the disc ends up covering the box: a press at
  // (10, 5) in a 40 by 20 box gives about 33.5.
  for (const QPointF corner : {bounds.topLeft(), bounds.topRight(), bounds.bottomLeft(), bounds.bottomRight()})
    maxRadius_ = std::max(maxRadius_, QLineF(at, corner).length());
  phase_ = Phase::held;
  // Stopping a fade early does not emit finished, so the held phase set above stays.
  fade_->stop();
  spread_->stop();
  spread_->start();
}

void InkRipple::release() {
  if (phase_ != Phase::held) return;
  // The disc keeps spreading while it fades, as a quick tap still shows.
  phase_ = Phase::fading;
  fade_->start();
}

void InkRipple::paint(QPainter& painter, const QPainterPath& clip) const {
  if (phase_ == Phase::idle) return;
  const double alpha = phase_ == Phase::fading ? fade_->currentValue().toDouble() : maxAlpha;
  const double radius = maxRadius_ * spread_->currentValue().toDouble();
  if (alpha <= 0 || radius <= 0) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setClipPath(clip, Qt::IntersectClip);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgbF(1, 1, 1, static_cast<float>(alpha)));
  painter.drawEllipse(centre_, radius, radius);
  painter.restore();
}

}  // namespace mix
