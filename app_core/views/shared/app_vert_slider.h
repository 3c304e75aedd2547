#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "app_core/views/shared/adjustable_control.h"
#include "app_core/views/shared/float_text_state.h"
#include "app_core/views/shared/view_item.h"
#include "app_core/views/shared/wheel_notches.h"

namespace mix {

class FloatText;
class FocusRing;

struct AppVertSliderParams {
  int value = 0;  // drawn clamped to 0..max
  int max = 1;    // positive
  QString valueText;  // the floating label; empty: never shown
  QString name;       // what it is, for people: "Magnification 1"
  // What assistive technologies call it: "Channel 1 magnification";
  // empty: the name.
  QString accessibleName;
  QString unit;       // after the value where words say it: "dB"
  std::function<void(int)> onChanged;
};

// A narrow positional slider: a press or a drag puts the value under the
// pointer. 8 wide, as tall as its parent makes it. The wheel and, with
// focus, the keys step it; each step is reported through onChanged and shows
// the label as a click does.
class AppVertSlider : public ViewItem, public AdjustableControl {
public:
  static constexpr qreal width = 8;

  explicit AppVertSlider(QGraphicsItem* parent = nullptr);
  ~AppVertSlider() override;

  void setParams(AppVertSliderParams params);
  const AppVertSliderParams& params() const { return params_; }

  bool floatTextVisible() const { return floatText_.visible(); }
  bool hideTimerPending() const { return floatText_.hidePending(); }
  // The painted area's height from the last layout; none before the first.
  std::optional<qreal> laidOutHeight() const { return laidOutHeight_; }
  FloatText* floatText() const { return floatTextItem_; }
  FocusRing* focusRing() const { return ring_; }

  // A wheel turn that the slider answers for another item as well (the
  // waveform beside it). Accepts the event.
  void takeWheel(QGraphicsSceneWheelEvent* event);

  Kind controlKind() const override { return Kind::slider; }
  QString controlName() const override { return params_.accessibleName.isEmpty() ? params_.name : params_.accessibleName; }
  QString controlValueText() const override;
  int controlValue() const override;
  int controlMinimum() const override { return 0; }
  int controlMaximum() const override;
  void setControlValue(int value) override;

protected:
  void resized() override;
  QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
  void wheelEvent(QGraphicsSceneWheelEvent* event) override { takeWheel(event); }
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  void rebuild();
  void onPointer(QPointF position);
  void step(int value);

  AppVertSliderParams params_;
  FloatTextState floatText_;
  std::optional<qreal> laidOutHeight_;
  WheelNotches wheel_;
  FloatText* floatTextItem_ = nullptr;
  FocusRing* ring_ = nullptr;
  ViewItem* area_ = nullptr;
};

}  // namespace mix
