#pragma once

#include <functional>

#include "app_core/views/shared/view_item.h"

namespace mix {

class AppVertSlider;

struct MagnificationSliderParams {
  int value = 0;  // the channel's magnification setting, unclamped
  std::function<void(int)> onChanged;
};

// The small slider that sets how strongly a channel's waveform is enlarged:
// one step per row of the magnification table, up magnifies.
class MagnificationSlider : public ViewItem {
public:
  static constexpr int maxValue = 20;

  explicit MagnificationSlider(int channel, QGraphicsItem* parent = nullptr);

  int channel() const { return channel_; }
  void setParams(MagnificationSliderParams params);
  AppVertSlider* slider() const { return slider_; }

protected:
  void resized() override;

private:
  int channel_;
  AppVertSlider* slider_ = nullptr;
};

}  // namespace mix
