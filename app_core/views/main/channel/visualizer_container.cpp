/*
 * Splits one waveform value between two children: the newest sample's peaks and two scales go to
 * the meter, the whole ring and the first of those scales to the waveform box. One call feeds
 * both, so they show the same sample on the same full scale. Geometry is set apart from the data,
 * on resize.
 */
#include "app_core/views/main/channel/visualizer_container.h"

#include <algorithm>

#include "app_core/constants/magnification_table.h"
#include "app_core/views/main/channel/wave_form_meter.h"
#include "app_core/views/main/channel/wave_form_visualizer.h"

namespace mix {

VisualizerContainer::VisualizerContainer(int channel, QGraphicsItem* parent) : ViewItem(parent), channel_(channel) {
  setAcceptedMouseButtons(Qt::NoButton);
  meter_ = new WaveFormMeter(this);
  visualizer_ = new WaveFormVisualizer(this);
  setData(std::nullopt);
}

void VisualizerContainer::setData(std::optional<WaveFormVisualizerData> data) {
  // An empty list is replaced together with its magnification index, so it shows row 0 even if it
  // came with another.
  if (!data || data->list.size() == 0) data = WaveFormVisualizerData{WaveDataList::zero(), 0};
  const int m = data->magnificationIndex;
  const int scale = magnificationRow(m).scaleValue;
  // The row 3 dB less magnified; row 0 has none and uses itself.
  const int nextScale = magnificationRow(m - 1).scaleValue;
  const visualizer::WaveData* newest = data->list.newest();
  WaveFormMeterParams meter;
  meter.positivePeak = newest ? newest->positivePeak : 0;
  meter.negativePeak = newest ? newest->negativePeak : 0;
  meter.scale = scale;
  meter.nextScale = nextScale;
  meter.headroom = headroom;
  meter_->setParams(meter);
  // The list is moved away here, so `newest`, which points into its queue, has to be read before
  // this.
  visualizer_->setParams(std::move(data->list), scale);
}

void VisualizerContainer::resized() {
  const QSizeF s = size();
  meter_->setGeometry(QRectF(0, 0, meterWidth, s.height()));
  const qreal left = meterWidth + gap;
  visualizer_->setGeometry(
      QRectF(left, visualizerInset, std::max<qreal>(0, s.width() - left), std::max<qreal>(0, s.height() - 2 * visualizerInset)));
}

}  // namespace mix
