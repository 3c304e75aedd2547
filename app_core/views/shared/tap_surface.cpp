/*
 * Fills a surface with an animated colour, lays the ripple over it and then the subclass's
 * content. A press marks the surface as pressed and starts the ripple; the release, a lost grab or
 * becoming untappable clears the mark and lets the ripple fade. Only the release can call the tap
 * callback. surfacePath() serves the fill, the ripple's clip and the hit test alike, so an
 * override changes all three together.
 */
#include "app_core/views/shared/tap_surface.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace mix {

TapSurface::TapSurface(QGraphicsItem* parent) : ViewItem(parent), ripple_(this, [this] { update(); }) {
  fade_ = new QVariantAnimation(this);
  fade_->setDuration(colorMilliseconds);
  QObject::connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    current_ = v.value<QColor>();
    update();
  });
  setAcceptedMouseButtons(Qt::LeftButton);
  setCursor(Qt::PointingHandCursor);
}

void TapSurface::setFill(const QColor& color) {
  if (!hasColor_) {
    hasColor_ = true;
    current_ = color;
    update();
    return;
  }
  // Already on the way to this colour: a restart at every repeated call would keep putting off the
  // end.
  if (fade_->endValue().value<QColor>() == color && fade_->state() == QAbstractAnimation::Running) return;
  if (fade_->state() != QAbstractAnimation::Running && current_ == color) return;
  fade_->stop();
  // Starts from the colour shown now, so a change in the middle of a fade does not jump.
  fade_->setStartValue(current_);
  fade_->setEndValue(color);
  fade_->start();
}

void TapSurface::setTappable(bool tappable) {
  if (tappable == tappable_) return;
  tappable_ = tappable;
  if (tappable_) setCursor(Qt::PointingHandCursor);
  else unsetCursor();
  if (!tappable_) {
    pressed_ = false;
    ripple_.release();
  }
}

QPainterPath TapSurface::surfacePath() const {
  QPainterPath path;
  path.addRect(rect());
  return path;
}

void TapSurface::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  const QPainterPath surface = surfacePath();
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, antialiasedSurface());
  painter->fillPath(surface, current_);
  painter->restore();
  ripple_.paint(*painter, surface);
  painter->save();
  paintContent(*painter);
  painter->restore();
}

void TapSurface::mousePressEvent(QGraphicsSceneMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  // Taken even when untappable, so that nothing underneath reacts instead.
  event->accept();
  if (!tappable_) return;
  pressed_ = true;
  ripple_.press(event->pos(), rect());
}

void TapSurface::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressed_) return;
  // Cleared before the callback, so the ungrab that follows a release finds no press to end.
  pressed_ = false;
  ripple_.release();
  if (tappable_ && surfacePath().contains(event->pos())) {
    // Calls a copy, so the callable stays alive even if it replaces onTap_ or deletes this
    // surface.
    if (auto onTap = onTap_) onTap();
  }
}

bool TapSurface::sceneEvent(QEvent* event) {
  // Disabled, hidden or removed while held: the release will never come, so
  // the highlight fades as after one, and nothing is tapped.
  if (event->type() == QEvent::UngrabMouse && pressed_) {
    pressed_ = false;
    ripple_.release();
  }
  return ViewItem::sceneEvent(event);
}

}  // namespace mix
