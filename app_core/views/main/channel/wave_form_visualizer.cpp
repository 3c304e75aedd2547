#include "app_core/views/main/channel/wave_form_visualizer.h"

#include <QImage>
#include <QPainter>

#include "app_core/views/main/channel/wave_form_painter.h"

namespace mix {

// The picture of the box as last drawn, without the cursor, and what it shows.
struct WaveFormVisualizer::Drawn {
  QImage image;
  WaveFormCacheState state;
};

WaveFormVisualizer::WaveFormVisualizer(QGraphicsItem* parent) : ViewItem(parent) {
  setAcceptedMouseButtons(Qt::NoButton);
  setLive(true);
}

WaveFormVisualizer::~WaveFormVisualizer() = default;

void WaveFormVisualizer::setParams(WaveDataList list, int scale) {
  const Shown before = shown_;
  list_ = std::move(list);
  scale_ = scale;
  shown_ = Shown{list_.samples.get(), list_.samples ? list_.samples->additions() : 0, list_.writeIndex, scale_};
  // Repaints also when the list is the same queue with new contents.
  markChanged(changedArea(before, shown_));
}

QRectF WaveFormVisualizer::changedArea(const Shown& before, const Shown& now) const {
  const int count = static_cast<int>(list_.size());
  const std::uint64_t added = now.additions - before.additions;
  // Further on in the same sweep of the same ring on the same scale: only
  // the slots just written and the cursor, which moved from just after the
  // first of them to just after the last, look different. Anything else
  // (the sweep starting again at the left greys every other slot) is a new
  // picture.
  const bool onward = now.queue && now.queue == before.queue && now.scale == before.scale && count > 0 &&
                      added > 0 && added < static_cast<std::uint64_t>(count) && now.writeIndex > before.writeIndex &&
                      static_cast<std::uint64_t>(now.writeIndex - before.writeIndex) == added;
  if (!onward) return rect();
  const double step = size().width() / count;
  // The cursor is a unit wide about the slot edge; a unit more on each
  // side takes the antialiased edge pixels with it.
  const double left = (before.writeIndex + 1) * step - 1.5;
  const double right = (now.writeIndex + 1) * step + 1.5;
  return QRectF(left, 0, right - left, size().height()) & rect();
}

void WaveFormVisualizer::paintBox(QPainter& painter, QSizeF size, const WaveDataList& list, int scale) {
  WaveFormPainter waveForm(size, list, scale, painter.deviceTransform());
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  waveForm.paintBox(painter, -1, size.width() + 1);
  if (list.size() == 0) {
    waveForm.paintEmpty(painter);
  } else {
    waveForm.paintSamples(painter, -1, size.width() + 1);
    waveForm.paintCursor(painter);
  }
  painter.restore();
}

void WaveFormVisualizer::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  if (drawingStillPicture()) return;
  paintExposed(*painter, rect(), [&] { paintNow(painter); });
}

void WaveFormVisualizer::paintNow(QPainter* painter) {
  const QTransform device = painter->deviceTransform();
  const WaveFormCacheState now = WaveFormCacheState::of(device, size(), list_, scale_);
  const WaveFormCachePlan plan = planWaveFormPaint(drawn_ ? &drawn_->state : nullptr, now);
  lastPaint_ = plan.step;
  if (plan.step == LastPaint::direct) {
    drawn_.reset();
    paintBox(*painter, size(), list_, scale_);
    return;
  }

  WaveFormPainter waveForm(size(), list_, scale_, now.toImage);
  if (plan.step != LastPaint::reused) {
    // The image is drawn over whole, so one of the right size serves again.
    if (plan.step == LastPaint::full && (!drawn_ || drawn_->image.size() != plan.imageSize)) {
      drawn_ = std::make_unique<Drawn>();
      drawn_->image = QImage(plan.imageSize, QImage::Format_ARGB32_Premultiplied);
    }
    QPainter p(&drawn_->image);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(plan.cleared, Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setRenderHint(QPainter::Antialiasing);
    p.setTransform(now.toImage);
    waveForm.paintBox(p, plan.left, plan.right);
    waveForm.paintSamples(p, plan.left, plan.right);
    p.end();
    drawn_->state = now;
  }

  const QPointF whole = WaveFormCacheState::imageOrigin(device);
  painter->save();
  const QTransform world = painter->worldTransform();
  painter->setWorldTransform(QTransform::fromTranslate(whole.x(), whole.y()) * device.inverted() * world);
  painter->drawImage(QPointF(0, 0), drawn_->image);
  painter->restore();
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  waveForm.paintCursor(*painter);
  painter->restore();
}

}  // namespace mix
