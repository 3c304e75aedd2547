/*
 * Lays out a slider column and the waveform container beside it, and hands wheel events that reach
 * this item to the inner slider.
 */
#include "app_core/views/main/channel/wave_form_area.h"

#include <algorithm>

#include "app_core/views/main/channel/magnification_slider.h"
#include "app_core/views/main/channel/visualizer_container.h"
#include "app_core/views/shared/app_vert_slider.h"

namespace mix {

WaveFormArea::WaveFormArea(int channel, QGraphicsItem* parent) : ViewItem(parent), channel_(channel) {
  setAcceptedMouseButtons(Qt::NoButton);
  slider_ = new MagnificationSlider(channel, this);
  container_ = new VisualizerContainer(channel, this);
}

void WaveFormArea::wheelEvent(QGraphicsSceneWheelEvent* event) { slider_->slider()->takeWheel(event); }

void WaveFormArea::resized() {
  const QSizeF s = size();
  const qreal column = AppVertSlider::width + 2 * sliderMarginX;
  // At a height of 45 the slider gets 45 - 2 * 4 = 37, level with the inset waveform box; max()
  // keeps a tiny cell from giving a negative size.
  slider_->setGeometry(QRectF(sliderMarginX, sliderMarginY, AppVertSlider::width,
                              std::max<qreal>(0, s.height() - 2 * sliderMarginY)));
  container_->setGeometry(QRectF(column, 0, std::max<qreal>(0, s.width() - column), s.height()));
}

}  // namespace mix
