#pragma once

#include <QString>
#include <functional>

#include "app_core/views/shared/tap_surface.h"

namespace mix {

struct AppImageButtonParams {
  QString image;  // caption
  bool isOn = false;
  std::function<void()> onTap;  // called on every tap, on or off
};

// A single on/off button with an image caption; it draws the state it is
// given and reports taps, the caller flips the setting.
class AppImageButton : public TapSurface {
public:
  static constexpr qreal cornerRadius = 2;
  static constexpr qreal imageHeight = 10;

  explicit AppImageButton(QGraphicsItem* parent = nullptr);

  void setParams(AppImageButtonParams params);
  const AppImageButtonParams& params() const { return params_; }

protected:
  QPainterPath surfacePath() const override;
  void paintContent(QPainter& painter) override;

private:
  AppImageButtonParams params_;
};

}  // namespace mix
