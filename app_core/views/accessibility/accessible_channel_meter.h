#pragma once

#include <QAccessibleInterface>

#include "app_core/views/accessibility/accessible_item.h"

namespace mix {

class WaveFormMeter;

// A channel's meter beside its waveform: read-only, the newest sample's
// larger peak on the meter's full scale. Like the output meter it raises
// no events.
class AccessibleChannelMeter : public AccessibleItem, public QAccessibleValueInterface {
public:
  explicit AccessibleChannelMeter(WaveFormMeter* meter);

  void* interface_cast(QAccessible::InterfaceType type) override;
  QAccessible::Role role() const override { return QAccessible::ProgressBar; }
  QString text(QAccessible::Text t) const override;
  QAccessible::State state() const override;

  QVariant currentValue() const override;
  void setCurrentValue(const QVariant&) override {}
  QVariant maximumValue() const override;
  QVariant minimumValue() const override { return 0; }
  QVariant minimumStepSize() const override { return 1; }

private:
  const WaveFormMeter& meter() const;
};

}  // namespace mix
