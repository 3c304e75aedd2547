#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "app_core/views/shared/float_text_state.h"
#include "app_core/views/shared/view_item.h"

namespace mix {

class FloatText;

struct AppVertSliderParams {
  int value = 0;  // drawn clamped to 0..max
  int max = 1;    // positive
  QString valueText;  // the floating label; empty: never shown
  std::function<void(int)> onChanged;
};

// A narrow positional slider: a press or a drag puts the value under the
// pointer. 8 wide, as tall as its parent makes it.
class AppVertSlider : public ViewItem {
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

protected:
  void resized() override;
  QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
  void rebuild();
  void onPointer(QPointF position);

  AppVertSliderParams params_;
  FloatTextState floatText_;
  std::optional<qreal> laidOutHeight_;
  FloatText* floatTextItem_ = nullptr;
  ViewItem* area_ = nullptr;
};

}  // namespace mix
