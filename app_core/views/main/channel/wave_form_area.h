#pragma once

#include "app_core/views/shared/view_item.h"

namespace mix {

class MagnificationSlider;
class VisualizerContainer;

// The waveform cell of a channel strip (155 × 45 there): the magnification
// slider at the left and the channel's waveform beside it. The wheel over
// the waveform turns the slider.
class WaveFormArea : public ViewItem {
public:
  static constexpr qreal sliderMarginX = 3;
  static constexpr qreal sliderMarginY = 4;

  explicit WaveFormArea(int channel, QGraphicsItem* parent = nullptr);

  int channel() const { return channel_; }
  MagnificationSlider* magnificationSlider() const { return slider_; }
  VisualizerContainer* visualizerContainer() const { return container_; }

protected:
  void resized() override;
  void wheelEvent(QGraphicsSceneWheelEvent* event) override;

private:
  int channel_;
  MagnificationSlider* slider_ = nullptr;
  VisualizerContainer* container_ = nullptr;
};

}  // namespace mix
