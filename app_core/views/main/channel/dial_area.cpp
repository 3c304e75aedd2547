/*
 * Shows one channel's level and pan on two dials and writes the user's edits back to the parameter
 * service. The mode flag picks which pair of settings is in use; binding listens to that pair, and
 * each value that arrives rebuilds the full parameters of its dial. Edits go the other way, from
 * the dial's callbacks to the service, without touching the dial here. The flag must therefore be
 * set before binding, since the setting, the title and the dial names are all derived from it.
 */
#include "app_core/views/main/channel/dial_area.h"

#include <cmath>
#include <cstdlib>

#include "app_core/views/main/image_box.h"
#include "app_core/views/shared/app_dial.h"

namespace mix {

namespace {

// A level in tenths of a dB, written with exactly one decimal.
QString tenths(long t) {
  // The sign is written separately because integer division drops it for small values: -6 gives 0
  // and 6, hence "-0.6".
  const long a = std::labs(t);
  return QStringLiteral("%1%2.%3").arg(t < 0 ? QStringLiteral("-") : QString()).arg(a / 10).arg(a % 10);
}

// The device's level curve: the dB figure of each of the 101 positions.
// Worked in whole tenths so that 50 is "0.0", never "-0.0".
QString levelText(int v) {
  // Piecewise linear, and the pieces meet at their ends: 8 gives -40.0, 30 gives -12.0, 50 gives
  // 0.0 and 100 gives 20.0. Positions 0 to 2 are fixed, and a value outside 0 to 100 gives an
  // empty text.
  if (v < 0 || v > 100) return {};
  if (v == 0) return QStringLiteral("-\u221E");
  if (v == 1) return tenths(-800);
  if (v == 2) return tenths(-700);
  if (v <= 8) return tenths(-650 + (v - 3) * 50);
  // The only piece whose step is not a whole tenth, so it is rounded: 9 gives -400 + 12.73, which
  // becomes -387 and reads "-38.7".
  if (v <= 30) return tenths(std::lround(-400.0 + (v - 8) * 280.0 / 22.0));
  if (v <= 50) return tenths(-120 + (v - 30) * 6);
  return tenths((v - 50) * 4);
}

// Counts the distance from the middle: 0 reads "L50", 49 "L1", 51 "R1" and 100 "R50".
QString getPanText(int v) {
  if (v < 50) return QStringLiteral("L%1").arg(50 - v);
  if (v == 50) return QStringLiteral("C");
  return QStringLiteral("R%1").arg(v - 50);
}

// Double-tap target of both dials: 0.0 dB for level, "C" for pan.
constexpr int centre = 50;

}  // namespace

DialArea::DialArea(ParameterService& parameters, int channel, QGraphicsItem* parent)
    : ViewItem(parent), parameters_(parameters), channel_(channel) {
  setAcceptedMouseButtons(Qt::NoButton);
  title_ = new ImageBox(this);
  level_ = new AppDial(this);
  pan_ = new AppDial(this);
  // Before any setting has arrived both dials stand at 0.
  showLevel(0);
  showPan(0);
  // Comes last because the listeners use both dials and bind sets the title's image.
  bind();
}

void DialArea::setStreaming(bool streaming) {
  // An unchanged mode keeps the present subscriptions.
  if (streaming == streaming_) return;
  streaming_ = streaming;
  bind();
}

ChannelSetting DialArea::levelSetting() const {
  return streaming_ ? ChannelSetting::streamingLevel : ChannelSetting::directMonitorLevel;
}

ChannelSetting DialArea::panSetting() const {
  return streaming_ ? ChannelSetting::streamingPan : ChannelSetting::directMonitorPan;
}

void DialArea::bind() {
  title_->setImage(streaming_ ? QStringLiteral("assets/images/streaming_mix.png")
                              : QStringLiteral("assets/images/direct_monitor_mix.png"));
  // The other mix's streams start with its stored value, before the next
  // input event can reach the dials.
  levelValues_ = parameters_.getChannelSetting(levelSetting(), channel_).listen([this](const int& v) { showLevel(v); });
  panValues_ = parameters_.getChannelSetting(panSetting(), channel_).listen([this](const int& v) { showPan(v); });
}

void DialArea::showLevel(int value) {
  // Captured by value below, so a callback keeps writing to the setting its dial was built for,
  // whatever the mode is by then.
  const ChannelSetting setting = levelSetting();
  AppDialParams p;
  p.value = value;
  p.bipolar = false;
  p.labelImage = QStringLiteral("assets/images/dial_level.png");
  p.minImage = QStringLiteral("assets/images/dial_level_min.png");
  p.maxImage = QStringLiteral("assets/images/dial_level_max.png");
  p.valueText = levelText(value);
  p.name = (streaming_ ? QStringLiteral("Streaming level %1") : QStringLiteral("Direct monitor level %1")).arg(channel_ + 1);
  p.accessibleName = (streaming_ ? QStringLiteral("Channel %1 streaming level")
                                 : QStringLiteral("Channel %1 direct monitor level")).arg(channel_ + 1);
  p.onChanged = [this, setting](int n) { parameters_.updateChannelSetting(setting, channel_, n); };
  p.onDoubleTap = [this, setting] { parameters_.updateChannelSetting(setting, channel_, centre); };
  level_->setParams(std::move(p));
}

void DialArea::showPan(int value) {
  const ChannelSetting setting = panSetting();
  AppDialParams p;
  p.value = value;
  p.bipolar = true;
  p.labelImage = QStringLiteral("assets/images/dial_pan.png");
  p.minImage = QStringLiteral("assets/images/dial_pan_min.png");
  p.maxImage = QStringLiteral("assets/images/dial_pan_max.png");
  p.valueText = getPanText(value);
  p.name = (streaming_ ? QStringLiteral("Streaming pan %1") : QStringLiteral("Direct monitor pan %1")).arg(channel_ + 1);
  p.accessibleName = (streaming_ ? QStringLiteral("Channel %1 streaming pan")
                                 : QStringLiteral("Channel %1 direct monitor pan")).arg(channel_ + 1);
  p.onChanged = [this, setting](int n) { parameters_.updateChannelSetting(setting, channel_, n); };
  p.onDoubleTap = [this, setting] { parameters_.updateChannelSetting(setting, channel_, centre); };
  pan_->setParams(std::move(p));
}

void DialArea::resized() {
  const QSizeF s = size();
  // The dials keep their fixed height at the bottom, and the title gets what is left above.
  const qreal dialTop = s.height() - AppDial::height;
  title_->setGeometry(QRectF(0, 0, s.width(), dialTop));
  // Spaced evenly: equal free space before, between and after the dials.
  const qreal gap = (s.width() - 2 * AppDial::width) / 3;
  level_->setGeometry(QRectF(gap, dialTop, AppDial::width, AppDial::height));
  // One gap, the level dial and a second gap lie to its left, which leaves the third gap at the
  // right edge.
  pan_->setGeometry(QRectF(2 * gap + AppDial::width, dialTop, AppDial::width, AppDial::height));
}

}  // namespace mix
