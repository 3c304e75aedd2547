#pragma once

#include <QPointF>
#include <QRect>
#include <QSizeF>
#include <QTransform>
#include <cstdint>

#include "app_core/views/main/channel/wave_data_list.h"

namespace mix {

// What a paint of the waveform box shows, as far as whether the picture kept
// from the last paint can serve again depends on it.
struct WaveFormCacheState {
  // Logical units to the kept image's pixels.
  QTransform toImage;
  // Whether the painter is neither turned nor mirrored, which the image
  // cannot follow.
  bool upright = true;
  QSizeF size;
  // The peak that fills half the box, from the magnification.
  int valueScale = 0;
  // The ring, by identity: its contents change in place.
  const WaveQueue* queue = nullptr;
  std::uint64_t additions = 0;
  int writeIndex = 0;
  int sampleCount = 0;

  // For a painter whose transform to its device is `device`.
  static WaveFormCacheState of(const QTransform& device, QSizeF size, const WaveDataList& list, int valueScale);

  // The kept image starts at a whole device pixel; the item's fraction of a
  // pixel is drawn into it (see toImage), so blitting it changes nothing.
  static QPointF imageOrigin(const QTransform& device);

  bool operator==(const WaveFormCacheState&) const = default;
};

// How a paint uses the kept picture.
struct WaveFormCachePlan {
  enum class Step {
    // Without the kept picture: nothing worth keeping, or a painter the image
    // cannot follow. The kept picture is let go.
    direct,
    // The kept picture drawn again whole.
    full,
    // Only the slots written since the last paint drawn again.
    partial,
    // The kept picture as it is.
    reused,
  };

  Step step = Step::direct;
  // full and partial: the kept image's size in pixels.
  QSize imageSize;
  // full and partial: the image's pixels that are cleared and drawn again,
  // and the logical columns from `left` to `right` drawn there.
  QRect cleared;
  double left = 0;
  double right = 0;

  bool operator==(const WaveFormCachePlan&) const = default;
};

// What the paint showing `now` does, when the kept picture shows `kept`
// (none if nothing is kept).
WaveFormCachePlan planWaveFormPaint(const WaveFormCacheState* kept, const WaveFormCacheState& now);

}  // namespace mix
