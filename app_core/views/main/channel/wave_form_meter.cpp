#include "app_core/views/main/channel/wave_form_meter.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace mix {

namespace {

class Painter {
public:
  explicit Painter(const WaveFormMeterParams& params) : params_(params) {}

  void paint(QPainter& p, QSizeF size) const {
    const WaveFormMeter::Bars bars = WaveFormMeter::bars(size, params_);
    if (!bars.upper.isEmpty()) p.fillRect(bars.upper, WaveFormMeter::barColor);
    if (!bars.lower.isEmpty()) p.fillRect(bars.lower, WaveFormMeter::barColor);
    p.setPen(QPen(QColor(0x00, 0x00, 0x00), WaveFormMeter::centreLineWidth));
    p.drawLine(bars.centreLine);
  }

private:
  const WaveFormMeterParams& params_;
};

}  // namespace

WaveFormMeter::WaveFormMeter(QGraphicsItem* parent) : ViewItem(parent) { setAcceptedMouseButtons(Qt::NoButton); }

void WaveFormMeter::setParams(const WaveFormMeterParams& params) {
  params_ = params;
  update();
}

double WaveFormMeter::calcProportion(double v, double lo, double hi) {
  if (lo >= hi) return 0.0;
  return std::clamp((v - lo) / (hi - lo), 0.0, 1.0);
}

double WaveFormMeter::calcTotalProportion(int v, int scale, int next, double b) {
  return calcProportion(v, 0, scale) * (1 - b) + calcProportion(v, scale, next) * b;
}

WaveFormMeter::Bars WaveFormMeter::bars(QSizeF canvas, const WaveFormMeterParams& params) {
  const double w = canvas.width();
  const double h2 = canvas.height() / 2;
  Bars bars;
  bars.centreLine = QLineF(0, h2, w, h2);
  if (h2 <= 0) return bars;
  // A meter shorter than its two bands is all band.
  const double b = std::clamp(params.headroom / h2, 0.0, 1.0);
  const double up = calcTotalProportion(params.positivePeak, params.scale, params.nextScale, b);
  const double down = calcTotalProportion(params.negativePeak, params.scale, params.nextScale, b);
  bars.upper = QRectF(0, h2 + 0.1 - h2 * up, w + 0.5, h2 * up);
  bars.lower = QRectF(0, h2 - 0.1, w + 0.5, h2 * down);
  return bars;
}

void WaveFormMeter::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  QPainterPath box;
  box.addRoundedRect(rect(), cornerRadius, cornerRadius);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->fillPath(box, QColor(0x00, 0x00, 0x00));
  painter->setClipPath(box, Qt::IntersectClip);
  Painter(params_).paint(*painter, size());
  painter->restore();
}

}  // namespace mix
