#include "app_core/views/main/channel/wave_form_meter.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "app_core/views/shared/box_fill.h"

namespace mix {

namespace {

// Paints the bars and the centre line over the box. Bars reach past the
// box's right edge and are cut to it; only a bar that reaches a rounded
// corner goes through the box's clip path, which is slow to set up.
class Painter {
public:
  Painter(const WaveFormMeterParams& params, QSizeF size) : params_(params), size_(size) {}

  void paint(QPainter& p) const {
    const WaveFormMeter::Bars bars = WaveFormMeter::bars(size_, params_);
    fill(p, bars.upper);
    fill(p, bars.lower);
    p.setPen(QPen(QColor(0x00, 0x00, 0x00), WaveFormMeter::centreLineWidth));
    p.drawLine(bars.centreLine);
  }

private:
  void fill(QPainter& p, QRectF bar) const {
    bar = bar.intersected(QRectF(QPointF(0, 0), size_));
    if (bar.isEmpty()) return;
    const double r = WaveFormMeter::cornerRadius;
    if (bar.top() < r || bar.bottom() > size_.height() - r) {
      QPainterPath box;
      box.addRoundedRect(QRectF(QPointF(0, 0), size_), r, r);
      p.save();
      p.setClipPath(box, Qt::IntersectClip);
      p.fillRect(bar, WaveFormMeter::barColor);
      p.restore();
    } else {
      p.fillRect(bar, WaveFormMeter::barColor);
    }
  }

  const WaveFormMeterParams& params_;
  QSizeF size_;
};

}  // namespace

WaveFormMeter::WaveFormMeter(QGraphicsItem* parent) : ViewItem(parent) {
  setAcceptedMouseButtons(Qt::NoButton);
  setLive(true);
}

void WaveFormMeter::setParams(const WaveFormMeterParams& params) {
  const WaveFormMeterParams before = params_;
  params_ = params;
  if (params_ == before) return;
  const bool sameScale = params_.scale == before.scale && params_.nextScale == before.nextScale &&
                         params_.headroom == before.headroom;
  if (!sameScale) {
    markChanged(rect());
    return;
  }
  // Only the ends of the bars moved: the band each end swept over, with a
  // unit on either side for its antialiased edge.
  const Bars was = bars(size(), before), is = bars(size(), params_);
  const auto band = [this](double a, double b) {
    if (a == b) return;
    markChanged(QRectF(0, std::min(a, b) - 1, size().width(), std::abs(b - a) + 2) & rect());
  };
  band(was.upper.top(), is.upper.top());
  band(was.lower.bottom(), is.lower.bottom());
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

// The box is the same whatever the peaks: it is part of the window's kept
// picture, and a frame over that picture draws only the bars and the line.
void WaveFormMeter::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  const bool box = !paintingOverStillPicture(), bars = !drawingStillPicture();
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  if (box) boxfill::fillRoundedRect(*painter, rect(), cornerRadius, QColor(0x00, 0x00, 0x00));
  if (bars) Painter(params_, size()).paint(*painter);
  painter->restore();
}

}  // namespace mix
