#include "app_core/views/accessibility/accessible_channel_meter.h"

#include <algorithm>
#include <cmath>

#include "app_core/views/main/channel/channel.h"
#include "app_core/views/main/channel/wave_form_meter.h"

namespace mix {

namespace {

// The largest 14-bit peak: the waveform's full scale at row 0.
constexpr int fullScale = 16383;

}  // namespace

AccessibleChannelMeter::AccessibleChannelMeter(WaveFormMeter* meter) : AccessibleItem(meter) {}

// The cast holds because the constructor accepts nothing but a WaveFormMeter. Callers check
// isValid() first, since the item is null once destroyed.
const WaveFormMeter& AccessibleChannelMeter::meter() const { return *static_cast<const WaveFormMeter*>(item()); }

QString AccessibleChannelMeter::peakText(int peak) {
  if (peak <= 0) return QStringLiteral("silent");
  // Whole dB: the meter moves too fast for tenths to mean anything when
  // heard. A peak just under full scale rounds to "0 dB", never "-0 dB".
  const long db = std::lround(20.0 * std::log10(static_cast<double>(std::min(peak, fullScale)) / fullScale));
  return QStringLiteral("%1 dB").arg(db);
}

QString AccessibleChannelMeter::text(QAccessible::Text t) const {
  if (!isValid()) return {};
  if (t == QAccessible::Value || t == QAccessible::Description) {
    const WaveFormMeterParams& p = meter().params();
    return peakText(std::max(p.positivePeak, p.negativePeak));
  }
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

}  // namespace mix
