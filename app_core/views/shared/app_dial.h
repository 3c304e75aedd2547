#pragma once

#include <QString>
#include <functional>

#include "app_core/views/shared/adjustable_control.h"
#include "app_core/views/shared/dial_drag.h"
#include "app_core/views/shared/float_text_state.h"
#include "app_core/views/shared/view_item.h"
#include "app_core/views/shared/wheel_notches.h"

namespace mix {

class FloatText;
class FocusRing;

// What the caller builds a dial with; the dial keeps no other copy of the
// setting and draws exactly this.
struct AppDialParams {
  int value = 0;       // drawn clamped to 0..100
  bool bipolar = false;  // pan dials: the value arc starts at 12 o'clock
  QString labelImage;  // caption above the knob
  QString minImage;    // under the left end of the travel
  QString maxImage;    // under the right end
  QString valueText;   // the floating label; empty: never shown
  QString name;        // what it is, for people: "Streaming level 1"
  // What assistive technologies call it: "Channel 1 streaming level";
  // empty: the name.
  QString accessibleName;
  std::function<void(int)> onChanged;
  std::function<void()> onDoubleTap;
};

// The rotary control of the channel strips: caption, knob with its ring, end
// captions, and the value label shown while the knob is handled. Besides the
// drag it takes the wheel and, with focus, the keys; each reports through
// onChanged (Delete through onDoubleTap) and shows the label as a click does.
class AppDial : public ViewItem, public AdjustableControl {
public:
  static constexpr qreal width = 30;
  static constexpr qreal height = 37.5;
  // The knob control, in the dial's coordinates.
  static constexpr QRectF controlRect{6.75, 8.5, 16.5, 22};
  // Where the knob takes the pointer, in the control's coordinates.
  static constexpr QRectF knobRect{0, 4, 16.5, 18};

  explicit AppDial(QGraphicsItem* parent = nullptr);
  ~AppDial() override;

  // Rebuild: new parameters, same gesture state.
  void setParams(AppDialParams params);
  const AppDialParams& params() const { return params_; }

  bool floatTextVisible() const { return floatText_.visible(); }
  bool hideTimerPending() const { return floatText_.hidePending(); }
  double dragRemainder() const { return drag_.remainder(); }
  FloatText* floatText() const { return floatTextItem_; }
  FocusRing* focusRing() const { return ring_; }

  Kind controlKind() const override { return Kind::dial; }
  QString controlName() const override { return params_.accessibleName.isEmpty() ? params_.name : params_.accessibleName; }
  QString controlValueText() const override { return params_.valueText; }
  int controlValue() const override;
  int controlMinimum() const override { return DialDrag::minValue; }
  int controlMaximum() const override { return DialDrag::maxValue; }
  void setControlValue(int value) override;

  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
  QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
  void wheelEvent(QGraphicsSceneWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  void rebuild();
  void onDragUpdate(qreal dy);
  void onDoubleClick();
  // A wheel notch or a key: the label shows, the value is reported, the
  // label goes a second later.
  void step(int value);

  AppDialParams params_;
  FloatTextState floatText_;
  DialDrag drag_;
  WheelNotches wheel_;
  FloatText* floatTextItem_ = nullptr;
  FocusRing* ring_ = nullptr;
  ViewItem* control_ = nullptr;
};

}  // namespace mix
