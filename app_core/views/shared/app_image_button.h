#pragma once

#include <QString>
#include <functional>

#include "app_core/views/shared/adjustable_control.h"
#include "app_core/views/shared/tap_surface.h"

namespace mix {

struct AppImageButtonParams {
  QString image;  // caption
  bool isOn = false;
  std::function<void()> onTap;  // called on every tap, on or off
  QString name;                 // what it switches, for people: "Loopback"
};

class FocusRing;

// A single on/off button with an image caption; it draws the state it is
// given and reports taps, the caller flips the setting. With focus, Space and
// Enter tap it.
class AppImageButton : public TapSurface, public AdjustableControl {
public:
  static constexpr qreal cornerRadius = 2;
  static constexpr qreal imageHeight = 10;

  explicit AppImageButton(QGraphicsItem* parent = nullptr);

  void setParams(AppImageButtonParams params);
  const AppImageButtonParams& params() const { return params_; }
  FocusRing* focusRing() const { return ring_; }

  Kind controlKind() const override { return Kind::toggle; }
  QString controlName() const override { return params_.name; }
  QString controlValueText() const override;
  int controlValue() const override { return params_.isOn ? 1 : 0; }
  int controlMinimum() const override { return 0; }
  int controlMaximum() const override { return 1; }
  void setControlValue(int value) override;

protected:
  QPainterPath surfacePath() const override;
  void paintContent(QPainter& painter) override;
  void resized() override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  AppImageButtonParams params_;
  FocusRing* ring_ = nullptr;
};

}  // namespace mix
