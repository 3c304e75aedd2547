#include "app_core/views/main/channel/wave_form_cache_plan.h"

#include <cmath>

#include "app_core/views/main/channel/wave_form_geometry.h"

namespace mix {

QPointF WaveFormCacheState::imageOrigin(const QTransform& device) {
  const QPointF origin = device.map(QPointF(0, 0));
  return {std::floor(origin.x()), std::floor(origin.y())};
}

WaveFormCacheState WaveFormCacheState::of(const QTransform& device, QSizeF size, const WaveDataList& list,
                                          int valueScale) {
  const QPointF origin = device.map(QPointF(0, 0));
  const QPointF whole = imageOrigin(device);
  WaveFormCacheState state;
  state.toImage = QTransform::fromScale(device.m11(), device.m22()) *
                  QTransform::fromTranslate(origin.x() - whole.x(), origin.y() - whole.y());
  state.upright = device.type() <= QTransform::TxScale && device.m11() > 0 && device.m22() > 0;
  state.size = size;
  state.valueScale = valueScale;
  state.queue = list.samples.get();
  state.additions = list.samples ? list.samples->additions() : 0;
  state.writeIndex = list.writeIndex;
  state.sampleCount = static_cast<int>(list.size());
  return state;
}

WaveFormCachePlan planWaveFormPaint(const WaveFormCacheState* kept, const WaveFormCacheState& now) {
  using Step = WaveFormCachePlan::Step;
  WaveFormCachePlan plan;
  if (now.sampleCount == 0 || !now.upright || now.size.isEmpty()) return plan;

  const QRectF deviceRect = now.toImage.mapRect(QRectF(QPointF(0, 0), now.size));
  plan.imageSize =
      QSize(static_cast<int>(std::ceil(deviceRect.right())), static_cast<int>(std::ceil(deviceRect.bottom())));

  // The same pixels for the same slots: anything else moves every bar.
  const bool sameView = kept && kept->toImage == now.toImage && kept->size == now.size &&
                        kept->valueScale == now.valueScale && kept->queue == now.queue &&
                        kept->sampleCount == now.sampleCount;
  const std::uint64_t added = sameView ? now.additions - kept->additions : 0;
  if (sameView && added == 0 && now.writeIndex == kept->writeIndex) {
    plan.step = Step::reused;
    return plan;
  }
  // The slots written since the last paint, if they can be redrawn alone: the
  // sweep has not passed the right end (which greys every other slot).
  const bool partial = sameView && added > 0 && added < static_cast<std::uint64_t>(now.sampleCount) &&
                       now.writeIndex > kept->writeIndex &&
                       static_cast<std::uint64_t>(now.writeIndex - kept->writeIndex) == added;
  const QRect image(QPoint(0, 0), plan.imageSize);
  if (!partial) {
    plan.step = Step::full;
    plan.cleared = image;
    plan.left = -1;
    plan.right = now.size.width() + 1;
    return plan;
  }
  // Whole pixel columns from the first new slot to the last one's overlap;
  // every bar that meets them is drawn again, in order. Everything drawn
  // there is cut at these pixel edges, so no clip is needed (one would cost
  // every span a test).
  const double step = WaveFormGeometry(now.size, now.sampleCount, now.writeIndex, now.valueScale).step();
  const double x0 = (kept->writeIndex + 1) * step;
  const double x1 = (now.writeIndex + 1) * step + 0.5;
  const int c0 = static_cast<int>(std::floor(now.toImage.map(QPointF(x0, 0)).x()));
  const int c1 = static_cast<int>(std::ceil(now.toImage.map(QPointF(x1, 0)).x()));
  plan.step = Step::partial;
  plan.cleared = QRect(c0, 0, c1 - c0, plan.imageSize.height()) & image;
  plan.left = (c0 - now.toImage.dx()) / now.toImage.m11();
  plan.right = (c1 - now.toImage.dx()) / now.toImage.m11();
  return plan;
}

}  // namespace mix
