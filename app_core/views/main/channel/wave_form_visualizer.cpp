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
}

WaveFormVisualizer::~WaveFormVisualizer() = default;

void WaveFormVisualizer::setParams(WaveDataList list, int scale) {
  list_ = std::move(list);
  scale_ = scale;
  // Repaints also when the list is the same queue with new contents.
  update();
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
