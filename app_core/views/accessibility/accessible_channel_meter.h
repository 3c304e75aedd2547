#pragma once

#include "app_core/views/accessibility/accessible_item.h"

namespace mix {

class WaveFormMeter;

// A channel's meter beside its waveform: read-only, the newest sample's
// larger peak in dB of full scale ("-19 dB"), as its value text and its
// description. It has no value interface: Qt's bridge gives every object
// with one an Increase and a Decrease action, which a meter cannot honour.
// Like the output meter it raises no events.
class AccessibleChannelMeter : public AccessibleItem {
public:
  explicit AccessibleChannelMeter(WaveFormMeter* meter);

  QAccessible::Role role() const override { return QAccessible::ProgressBar; }
  QString text(QAccessible::Text t) const override;
  QAccessible::State state() const override;

  // The words for a peak of the 14-bit samples.
  static QString peakText(int peak);

private:
  const WaveFormMeter& meter() const;
};

}  // namespace mix
