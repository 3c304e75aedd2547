#include "app_core/views/main/channel/wave_form_visualizer.h"

#include <QPainter>
#include <QPainterPath>

#include "app_core/views/main/channel/wave_form_geometry.h"

namespace mix {

namespace {

// Paints the samples over the whole box; one brush, only its colour changes.
class WaveFormPainter {
public:
  WaveFormPainter(const WaveDataList& list, int scale) : list_(list), scale_(scale) {}

  void paint(QPainter& p, QSizeF size) const {
    const int n = static_cast<int>(list_.size());
    const WaveFormGeometry geometry(size, n, list_.writeIndex, scale_);
    p.setRenderHint(QPainter::Antialiasing);
    if (n == 0) {
      p.setPen(QPen(WaveFormGeometry::previousSweepColor, WaveFormGeometry::emptyLineWidth));
      p.drawLine(geometry.emptyLine());
      return;
    }
    p.setPen(Qt::NoPen);
    const WaveQueue& samples = *list_.samples;
    for (int i = 0; i < n; ++i) {
      const WaveBar bar = geometry.bar(i, samples[static_cast<std::size_t>(i)]);
      const QColor& color =
          bar.currentSweep ? WaveFormGeometry::currentSweepColor : WaveFormGeometry::previousSweepColor;
      p.fillRect(bar.upper, color);
      p.fillRect(bar.lower, color);
      p.fillRect(bar.centre, color);
    }
    p.fillRect(*geometry.cursor(), WaveFormGeometry::cursorColor);
  }

private:
  const WaveDataList& list_;
  int scale_;
};

}  // namespace

WaveFormVisualizer::WaveFormVisualizer(QGraphicsItem* parent) : ViewItem(parent) {
  setAcceptedMouseButtons(Qt::NoButton);
}

void WaveFormVisualizer::setParams(WaveDataList list, int scale) {
  list_ = std::move(list);
  scale_ = scale;
  // Repaints also when the list is the same queue with new contents.
  update();
}

void WaveFormVisualizer::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  painter->save();
  paintBox(*painter, size(), list_, scale_);
  painter->restore();
}

void WaveFormVisualizer::paintBox(QPainter& painter, QSizeF size, const WaveDataList& list, int scale) {
  QPainterPath box;
  box.addRoundedRect(QRectF(QPointF(0, 0), size), cornerRadius, cornerRadius);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(box, QColor(0x00, 0x00, 0x00));
  painter.setClipPath(box, Qt::IntersectClip);
  WaveFormPainter(list, scale).paint(painter, size);
}

}  // namespace mix
