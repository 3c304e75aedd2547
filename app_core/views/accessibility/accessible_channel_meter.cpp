/*
 * Presents a channel's meter to assistive technologies as a progress bar whose numbers are read
 * from the meter's params at each query, so no copy can grow stale. The name comes from the
 * nearest enclosing Channel, and the spoken value is currentValue() as text. An interface whose
 * item is gone answers with empty results.
 */
#include "app_core/views/accessibility/accessible_channel_meter.h"

#include <algorithm>

#include "app_core/views/main/channel/channel.h"
#include "app_core/views/main/channel/wave_form_meter.h"

namespace mix {

AccessibleChannelMeter::AccessibleChannelMeter(WaveFormMeter* meter) : AccessibleItem(meter) {}

// The cast holds because the constructor accepts nothing but a WaveFormMeter. Callers check
// isValid() first, since the item is null once destroyed.
const WaveFormMeter& AccessibleChannelMeter::meter() const { return *static_cast<const WaveFormMeter*>(item()); }

void* AccessibleChannelMeter::interface_cast(QAccessible::InterfaceType type) {
  return type == QAccessible::ValueInterface ? static_cast<QAccessibleValueInterface*>(this) : nullptr;
}

QString AccessibleChannelMeter::text(QAccessible::Text t) const {
  if (!isValid()) return {};
  if (t == QAccessible::Value) return QString::number(currentValue().toInt());
  if (t != QAccessible::Name) return {};
  // The meter knows no channel; the strip that holds it does.
  for (const QGraphicsItem* p = item()->parentItem(); p; p = p->parentItem())
    if (auto* channel = dynamic_cast<const Channel*>(p)) return QStringLiteral("Channel %1 meter").arg(channel->channel() + 1);
  return QStringLiteral("Channel meter");
}

QAccessible::State AccessibleChannelMeter::state() const {
  QAccessible::State s = AccessibleItem::state();
  s.readOnly = true;
  return s;
}

QVariant AccessibleChannelMeter::currentValue() const {
  if (!isValid()) return {};
  const WaveFormMeterParams& p = meter().params();
  // The larger of the two scales is the ceiling here and in maximumValue(), so the value cannot
  // exceed the reported maximum: peaks 40 and 55 with scales 50 and 100 give 55, with both scales
  // at 50 they give 50.
  return std::clamp(std::max(p.positivePeak, p.negativePeak), 0, std::max(p.scale, p.nextScale));
}

QVariant AccessibleChannelMeter::maximumValue() const {
  if (!isValid()) return {};
  return std::max(meter().params().scale, meter().params().nextScale);
}

}  // namespace mix
