/*
 * Maps queue positions to fixed columns and peaks to heights about the centre line. The
 * constructor derives the column step and the reciprocal of the scale once, with 0 in place of a
 * division by zero, and bar() and cursor() build on them.
 */
#include "app_core/views/main/channel/wave_form_geometry.h"

#include <algorithm>

namespace mix {

WaveFormGeometry::WaveFormGeometry(QSizeF canvas, int sampleCount, int writeIndex, int scale)
    : canvas_(canvas),
      n_(sampleCount),
      writeIndex_(writeIndex),
      cy_(canvas.height() / 2),
      step_(sampleCount > 0 ? canvas.width() / sampleCount : 0),
      fullScale_(std::max(scale, 0)),
      perPeak_(scale > 0 ? 1.0 / scale : 0) {}

int WaveFormGeometry::slot(int writeIndex, int i, int sampleCount) {
  if (sampleCount <= 0) return 0;
  // With 112 samples and writeIndex 5, the oldest (i = 0) gets slot 6 and the newest (i = 111)
  // gets 117 % 112 = 5.
  const int k = (writeIndex + i + 1) % sampleCount;
  return k < 0 ? k + sampleCount : k;
}

WaveBar WaveFormGeometry::bar(int i, const visualizer::WaveData& sample) const {
  WaveBar bar;
  bar.slot = slot(writeIndex_, i, n_);
  bar.currentSweep = isCurrentSweep(bar.slot, writeIndex_);
  const double u = shareOf(sample.positivePeak);
  const double d = shareOf(sample.negativePeak);
  const double x0 = step_ * bar.slot;
  // Each bar overlaps its right neighbour by 0.5 so that no seams show.
  const double width = step_ + 0.5;
  bar.upper = QRectF(x0, cy_ + 0.1 - cy_ * u, width, cy_ * u);
  bar.lower = QRectF(x0, cy_ - 0.1, width, cy_ * d);
  bar.centre = QRectF(x0, cy_ - 0.35, width, 0.5);
  return bar;
}

std::optional<QRectF> WaveFormGeometry::cursor() const {
  if (n_ <= 0) return std::nullopt;
  // The cursor straddles the newest slot's right edge: step 2 and writeIndex 5 give 11.5 to 12.5.
  const double x = writeIndex_ < 0 ? 0 : writeIndex_ * step_ + step_ - 0.5;
  return QRectF(x, 0, 1, canvas_.height());
}

}  // namespace mix
