#include "app_core/views/shared/app_image_button.h"

#include <QPainter>

#include "app_core/views/accessibility/accessibility_events.h"
#include "app_core/views/shared/asset_image.h"

namespace mix {

AppImageButton::AppImageButton(QGraphicsItem* parent) : TapSurface(parent) {
  setOnTap([this] {
    if (auto onTap = params_.onTap) onTap();
  });
}

void AppImageButton::setParams(AppImageButtonParams params) {
  const bool captionChanged = params.image != params_.image;
  params_ = std::move(params);
  setFill(params_.isOn ? onColor : offColor);
  if (captionChanged) update();
  AccessibilityEvents::controlRebuilt(this);
}

QPainterPath AppImageButton::surfacePath() const {
  QPainterPath path;
  path.addRoundedRect(rect(), cornerRadius, cornerRadius);
  return path;
}

void AppImageButton::paintContent(QPainter& painter) {
  const QRectF band(0, (size().height() - imageHeight) / 2, size().width(), imageHeight);
  AssetImage::drawFitted(painter, params_.image, band);
}

}  // namespace mix
