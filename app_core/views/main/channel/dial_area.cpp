/*
 * Shows a channel's level and pan for the current mode and writes edits back to the parameter
 * service. Values come in through one subscription per dial, and each delivery rebuilds that
 * dial's whole parameter set, including its value text and callbacks. The streaming flag picks
 * which mix is followed, named and edited, so a mode change must set the flag before it subscribes
 * again.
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
  // The sign is written separately because integer division would lose it between -0.9 and -0.1:
  // -5 gives "-" , 0 and 5, so "-0.5".
  const long a = std::labs(t);
  return QStringLiteral("%1%2.%3").arg(t < 0 ? QStringLiteral("-") : QString()).arg(a / 10).arg(a % 10);
}

// The device's level curve: the dB figure of each of the 101 positions.
// Worked in whole tenths so that 50 is "0.0", never "-0.0".
QString levelText(int v) {
  // Positions outside 0 to 100 get an empty text; the value itself is not clamped here.
  if (v < 0 || v > 100) return {};
  if (v == 0) return QStringLiteral("-\u221E");
  if (v == 1) return tenths(-800);
  if (v == 2) return tenths(-700);
  if (v <= 8) return tenths(-650 + (v - 3) * 50);
  // Meets its neighbours at both ends, -400 at 8 and -120 at 30. Position 9 gives -387.27, rounded
  // to -387 and shown as "-38.7".
  if (v <= 30) return tenths(std::lround(-400.0 + (v - 8) * 280.0 / 22.0));
  if (v <= 50) return tenths(-120 + (v - 30) * 6);
  // Ends at 200 for position 100, shown as "20.0".
  return tenths((v - 50) * 4);
}

// Counts outwards from the middle: 0 is "L50", 100 is "R50".
QString getPanText(int v) {
  if (v < 50) return QStringLiteral("L%1").arg(50 - v);
  if (v == 50) return QStringLiteral("C");
  return QStringLiteral("R%1").arg(v - 50);
}

// Double tap writes this to either dial's setting: it reads "0.0" on the level dial and "C" on the
// pan dial.
constexpr int centre = 50;

}  // namespace

// The names take the channel's number, from 1.
struct DialArea::Mix {
  ChannelSetting setting;
  QString name, accessibleName;
};

// Both dials are otherwise built alike.
struct DialArea::Face {
  bool bipolar;
  QString labelImage, minImage, maxImage;
  QString (*valueText)(int);
  // Filled by position in the two faces below; swapping the order would make each mode edit the
  // other's setting.
  Mix streaming, direct;
};

const DialArea::Face DialArea::levelFace{
    false,
    QStringLiteral("assets/images/dial_level.png"),
    QStringLiteral("assets/images/dial_level_min.png"),
    QStringLiteral("assets/images/dial_level_max.png"),
    levelText,
    {ChannelSetting::streamingLevel, QStringLiteral("Streaming level %1"), QStringLiteral("Channel %1 streaming level")},
    {ChannelSetting::directMonitorLevel, QStringLiteral("Direct monitor level %1"),
     QStringLiteral("Channel %1 direct monitor level")},
};

const DialArea::Face DialArea::panFace{
    true,
    QStringLiteral("assets/images/dial_pan.png"),
    QStringLiteral("assets/images/dial_pan_min.png"),
    QStringLiteral("assets/images/dial_pan_max.png"),
    getPanText,
    {ChannelSetting::streamingPan, QStringLiteral("Streaming pan %1"), QStringLiteral("Channel %1 streaming pan")},
    {ChannelSetting::directMonitorPan, QStringLiteral("Direct monitor pan %1"),
     QStringLiteral("Channel %1 direct monitor pan")},
};

DialArea::DialArea(ParameterService& parameters, int channel, QGraphicsItem* parent)
    : ViewItem(parent), parameters_(parameters), channel_(channel) {
  setAcceptedMouseButtons(Qt::NoButton);
  title_ = new ImageBox(this);
  level_ = new AppDial(this);
  pan_ = new AppDial(this);
  // Before any setting has arrived both dials stand at 0.
  showDial(level_, levelFace, 0);
  showDial(pan_, panFace, 0);
  bind();
}

void DialArea::setStreaming(bool streaming) {
  if (streaming == streaming_) return;
  streaming_ = streaming;
  bind();
}

const DialArea::Mix& DialArea::currentMix(const Face& face) const { return streaming_ ? face.streaming : face.direct; }

void DialArea::bind() {
  title_->setImage(streaming_ ? QStringLiteral("assets/images/streaming_mix.png")
                              : QStringLiteral("assets/images/direct_monitor_mix.png"));
  // The other mix's streams start with its stored value, before the next
  // input event can reach the dials.
  levelValues_ = follow(level_, levelFace);
  panValues_ = follow(pan_, panFace);
}

// The listener keeps a reference to `face`, so a face passed here must outlive the subscription,
// as the two static ones do.
Subscription DialArea::follow(AppDial* dial, const Face& face) {
  return parameters_.getChannelSetting(currentMix(face).setting, channel_).listen([this, dial, &face](const int& v) {
    showDial(dial, face, v);
  });
}

void DialArea::showDial(AppDial* dial, const Face& face, int value) {
  const Mix& m = currentMix(face);
  // Copied into the callbacks, so they write to the mix the dial was showing when they were built.
  const ChannelSetting setting = m.setting;
  AppDialParams p;
  p.value = value;
  p.bipolar = face.bipolar;
  p.labelImage = face.labelImage;
  p.minImage = face.minImage;
  p.maxImage = face.maxImage;
  p.valueText = face.valueText(value);
  p.name = m.name.arg(channel_ + 1);
  p.accessibleName = m.accessibleName.arg(channel_ + 1);
  p.onChanged = [this, setting](int n) { parameters_.updateChannelSetting(setting, channel_, n); };
  p.onDoubleTap = [this, setting] { parameters_.updateChannelSetting(setting, channel_, centre); };
  dial->setParams(std::move(p));
}

void DialArea::resized() {
  const QSizeF s = size();
  // The dials keep their fixed height at the bottom; the title takes whatever is left above them.
  const qreal dialTop = s.height() - AppDial::height;
  title_->setGeometry(QRectF(0, 0, s.width(), dialTop));
  // Spaced evenly: equal free space before, between and after the dials.
  const qreal gap = (s.width() - 2 * AppDial::width) / 3;
  level_->setGeometry(QRectF(gap, dialTop, AppDial::width, AppDial::height));
  pan_->setGeometry(QRectF(2 * gap + AppDial::width, dialTop, AppDial::width, AppDial::height));
}

}  // namespace mix
