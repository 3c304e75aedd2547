/*
 * Shows an on/off state and reports requests to flip it. Pointer taps, keys and setControlValue()
 * all end in params_.onTap, and isOn changes only when the caller answers with setParams(). The
 * callback is copied before each call, because that answer replaces params_, and the running
 * function with it.
 */
#include "app_core/views/shared/app_image_button.h"

#include <QKeyEvent>
#include <QPainter>
#include <algorithm>

#include "app_core/views/shared/accessibility_events.h"
#include "app_core/views/shared/asset_image.h"
#include "app_core/views/shared/control_keys.h"
#include "app_core/views/shared/focus_ring.h"

namespace mix {

AppImageButton::AppImageButton(QGraphicsItem* parent) : TapSurface(parent) {
  // Set once for the button's life; it looks up params_.onTap at the time of the tap, so
  // setParams() need not set it again.
  setOnTap([this] {
    if (auto onTap = params_.onTap) onTap();
  });
  setFlag(ItemIsFocusable);
  ring_ = new FocusRing(this);
}

void AppImageButton::setParams(AppImageButtonParams params) {
  // Compared before the move below overwrites the old image path. Without a new caption, the state
  // shows through setFill() alone.
  const bool captionChanged = params.image != params_.image;
  params_ = std::move(params);
  AssetImage::prefetch(params_.image);
  setFill(params_.isOn ? onColor : offColor);
  if (captionChanged) update();
  setToolTip(params_.name + QStringLiteral(": ") + controlValueText());
  AccessibilityEvents::controlRebuilt(this);
}

QString AppImageButton::controlValueText() const { return params_.isOn ? QStringLiteral("on") : QStringLiteral("off"); }

void AppImageButton::setControlValue(int value) {
  if (!isEnabled()) return;
  // The caller flips its setting on a tap; a tap is only right when the
  // asked state is the other one.
  if ((std::clamp(value, 0, 1) == 1) == params_.isOn) return;
  if (auto onTap = params_.onTap) onTap();
}

void AppImageButton::resized() { ring_->setPath(FocusRing::around(rect(), cornerRadius)); }

void AppImageButton::keyPressEvent(QKeyEvent* event) {
  if (!ControlKeys::isActivate(*event)) {
    event->ignore();
    return;
  }
  event->accept();
  // Every Space or Enter flips it, as every tap does.
  if (auto onTap = params_.onTap) onTap();
}

void AppImageButton::focusInEvent(QFocusEvent* event) {
  ring_->focusIn(event->reason());
  TapSurface::focusInEvent(event);
}

void AppImageButton::focusOutEvent(QFocusEvent* event) {
  ring_->focusOut();
  TapSurface::focusOutEvent(event);
}

QPainterPath AppImageButton::surfacePath() const {
  QPainterPath path;
  path.addRoundedRect(rect(), cornerRadius, cornerRadius);
  return path;
}

void AppImageButton::paintContent(QPainter& painter) {
  // A band of imageHeight across the full width, centred vertically: in a button 24 high it runs
  // from 7 to 17.
  const QRectF band(0, (size().height() - imageHeight) / 2, size().width(), imageHeight);
  AssetImage::drawFitted(painter, params_.image, band);
}

}  // namespace mix
