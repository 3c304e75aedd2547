#pragma once

#include <optional>

#include "app_core/views/main/channel/wave_data_list.h"
#include "app_core/views/shared/view_item.h"

namespace mix {

class WaveFormMeter;
class WaveFormVisualizer;

// A channel's waveform cell: the channel meter and the waveform box side by
// side, both rebuilt from one value of the channel's waveform stream.
class VisualizerContainer : public ViewItem {
public:
  static constexpr qreal meterWidth = 3;
  static constexpr qreal gap = 1.5;
  static constexpr qreal visualizerInset = 4;
  static constexpr int headroom = 4;

  explicit VisualizerContainer(int channel, QGraphicsItem* parent = nullptr);

  int channel() const { return channel_; }

  // The stream's latest value; none (or a list without samples) stands for
  // no data: a blank box and an empty meter at row 0.
  void setData(std::optional<WaveFormVisualizerData> data);

  WaveFormMeter* meter() const { return meter_; }
  WaveFormVisualizer* visualizer() const { return visualizer_; }

protected:
  void resized() override;

private:
  int channel_;
  WaveFormMeter* meter_ = nullptr;
  WaveFormVisualizer* visualizer_ = nullptr;
};

}  // namespace mix
