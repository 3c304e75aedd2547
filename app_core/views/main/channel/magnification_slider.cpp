/*
 * Turns a magnification setting into the full parameter set of one child slider. The setting
 * enters through setParams() and changes leave through the caller's onChanged; this class keeps no
 * copy of the value.
 */
#include "app_core/views/main/channel/magnification_slider.h"

#include "app_core/constants/magnification_table.h"
#include "app_core/views/shared/app_vert_slider.h"

namespace mix {

MagnificationSlider::MagnificationSlider(int channel, QGraphicsItem* parent) : ViewItem(parent), channel_(channel) {
  setAcceptedMouseButtons(Qt::NoButton);
  slider_ = new AppVertSlider(this);
  setParams({});
}

void MagnificationSlider::setParams(MagnificationSliderParams params) {
  AppVertSliderParams slider;
  slider.value = params.value;
  slider.max = maxValue;
  const auto label = magnificationRow(params.value).label;
  // The length is passed explicitly, so the label needs no terminating zero.
  slider.valueText = QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
  // channel_ counts from 0 and the names from 1: channel 0 reads "Magnification 1".
  slider.name = QStringLiteral("Magnification %1").arg(channel_ + 1);
  slider.accessibleName = QStringLiteral("Channel %1 magnification").arg(channel_ + 1);
  // The slider's label leaves the unit out; words say it.
  slider.unit = QStringLiteral("dB");
  slider.onChanged = std::move(params.onChanged);
  slider_->setParams(std::move(slider));
}

void MagnificationSlider::resized() { slider_->setGeometry(rect()); }

}  // namespace mix
