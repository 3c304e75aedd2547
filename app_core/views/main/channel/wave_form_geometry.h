#pragma once

#include <QColor>
#include <QLineF>
#include <QRectF>
#include <algorithm>
#include <optional>

#include "app_core/views/main/channel/wave_data_list.h"

namespace mix {

// The three shapes of one sample: the bar up, the bar down, and the thin
// centre strip that still shows a line for silence.
struct WaveBar {
  int slot = 0;
  bool currentSweep = false;  // blue; otherwise grey, from the previous sweep
  QRectF upper;
  QRectF lower;
  QRectF centre;

  // The three overlap one another and share a colour, so their union draws
  // the same picture with a third of the fills.
  QRectF span() const { return upper.united(centre).united(lower); }
};

// How far a sample's three shapes reach up and down together: the height
// of WaveBar::span() without building the rectangles.
struct WaveReach {
  double top = 0;
  double bottom = 0;
  bool operator==(const WaveReach&) const = default;
};

// Where the waveform box draws what, for a canvas, a number of samples, the
// slot of the newest one and the full-scale value.
class WaveFormGeometry {
public:
  static constexpr QColor currentSweepColor{0x72, 0x9D, 0xF7};
  static constexpr QColor previousSweepColor{0x5F, 0x5F, 0x5F};
  static constexpr QColor cursorColor{0xFF, 0xFF, 0xFF};
  static constexpr qreal emptyLineWidth = 0.5;

  WaveFormGeometry(QSizeF canvas, int sampleCount, int writeIndex, int scale);

  double step() const { return step_; }
  double centreY() const { return cy_; }

  // Every sample stays in the slot it was written to: the newest in
  // `writeIndex`, the oldest just right of it.
  static int slot(int writeIndex, int i, int sampleCount);
  static bool isCurrentSweep(int slot, int writeIndex) { return slot <= writeIndex; }
  // A peak as a share of half the box, cut at the edge.
  static double share(int peak, int scale) {
    if (scale <= 0) return 0.0;
    // A negative peak (never sent) draws nothing rather than a bar the wrong way.
    return std::clamp(static_cast<double>(peak) / scale, 0.0, 1.0);
  }

  // Queue position i, 0 being the oldest.
  WaveBar bar(int i, const visualizer::WaveData& sample) const;
  // Called for every slot of every paint, hence here.
  WaveReach reach(const visualizer::WaveData& sample) const {
    const double u = shareOf(sample.positivePeak);
    const double d = shareOf(sample.negativePeak);
    // The same sums as the rectangles of bar(), so both give the same edges.
    return {std::min(cy_ + 0.1 - cy_ * u, cy_ - 0.35), std::max(cy_ - 0.1 + cy_ * d, cy_ - 0.35 + 0.5)};
  }
  // None when there are no samples: the box then shows only emptyLine().
  std::optional<QRectF> cursor() const;
  QLineF emptyLine() const { return QLineF(0, cy_, canvas_.width(), cy_); }

private:
  // share() for this full-scale value, as a paint takes two for each of its
  // slots: a product rather than a quotient, and the peak cut in whole
  // numbers, which compiles without branches (whether a bar is cut follows
  // the signal, which no branch predictor does).
  double shareOf(int peak) const { return std::clamp(peak, 0, fullScale_) * perPeak_; }

  QSizeF canvas_;
  int n_;
  int writeIndex_;
  double cy_;
  double step_;
  int fullScale_;
  double perPeak_;
};

}  // namespace mix
