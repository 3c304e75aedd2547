#include "app_core/views/shared/app_vert_slider.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>

#include "app_core/views/accessibility/accessibility_events.h"
#include "app_core/views/shared/float_text.h"
#include "app_core/views/shared/vert_slider_scale.h"
#include "app_core/views/shared/vertical_drag_gesture.h"

namespace mix {

namespace {

void paintTrack(QPainter& p, QSizeF size) {
  const qreal w = size.width();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x00, 0x00, 0x00));
  p.drawRoundedRect(QRectF(w / 2 - 1, 0, 2, size.height()), 1.5, 1.5);
}

void paintThumb(QPainter& p, QSizeF size, double proportion) {
  const qreal r = VertSliderScale::thumbRadius;
  const QPointF centre(size.width() / 2, VertSliderScale::thumbCentreY(size.height(), proportion));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xFF, 0xFF, 0xFF));
  p.drawEllipse(centre, r, r);
}

// The painted area: track, thumb, pointer and gestures.
class SliderArea : public ViewItem {
public:
  SliderArea(const AppVertSliderParams& params, VerticalDragGesture::Handlers handlers)
      : params_(params), gesture_(std::move(handlers)) {
    setCursor(Qt::PointingHandCursor);
    setAcceptedMouseButtons(Qt::LeftButton);
  }

  void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    paintTrack(*painter, size());
    paintThumb(*painter, size(), VertSliderScale(params_.value, params_.max).proportion());
    painter->restore();
  }

protected:
  void mousePressEvent(QGraphicsSceneMouseEvent* e) override { e->setAccepted(gesture_.press(e)); }
  void mouseMoveEvent(QGraphicsSceneMouseEvent* e) override { e->setAccepted(gesture_.move(e)); }
  void mouseReleaseEvent(QGraphicsSceneMouseEvent* e) override { e->setAccepted(gesture_.release(e)); }
  void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* e) override { e->setAccepted(gesture_.doubleClick(e)); }
  // Disabled, hidden or removed while held: no release will come.
  bool sceneEvent(QEvent* e) override {
    if (e->type() == QEvent::UngrabMouse) gesture_.cancel();
    return ViewItem::sceneEvent(e);
  }

private:
  const AppVertSliderParams& params_;
  VerticalDragGesture gesture_;
};

}  // namespace

AppVertSlider::AppVertSlider(QGraphicsItem* parent) : ViewItem(parent), floatText_([this] { rebuild(); }) {
  setAcceptedMouseButtons(Qt::NoButton);
  VerticalDragGesture::Handlers handlers;
  handlers.onDown = [this](QPointF pos) {
    onPointer(pos);
    floatText_.show();
  };
  handlers.onStart = [this] { floatText_.show(); };
  handlers.onUpdate = [this](QPointF pos, qreal) { onPointer(pos); };
  handlers.onEnd = [this] { floatText_.scheduleHide(); };
  handlers.onDoubleClick = [this] {
    floatText_.show();
    floatText_.scheduleHide();
  };
  floatTextItem_ = new FloatText(this);
  auto* area = new SliderArea(params_, std::move(handlers));
  area_ = area;
  floatTextItem_->setChild(area);
  rebuild();
}

AppVertSlider::~AppVertSlider() { floatText_.cancel(); }

void AppVertSlider::setParams(AppVertSliderParams params) {
  params_ = std::move(params);
  rebuild();
  AccessibilityEvents::controlRebuilt(this);
}

void AppVertSlider::resized() {
  laidOutHeight_ = size().height();
  floatTextItem_->setGeometry(rect());
  rebuild();
}

void AppVertSlider::rebuild() {
  area_->update();
  const double p = VertSliderScale(params_.value, params_.max).proportion();
  const SliderLabelPlacement placement = VertSliderScale::labelPlacement(laidOutHeight_.value_or(0), p);
  FloatTextParams label;
  label.visible = !params_.valueText.isEmpty() && floatText_.visible();
  label.text = params_.valueText;
  label.alignment = Qt::AlignBottom | Qt::AlignHCenter;
  label.top = placement.top;
  label.right = placement.right;
  label.bottom = placement.bottom;
  floatTextItem_->setParams(label);
}

void AppVertSlider::onPointer(QPointF position) {
  const int value = VertSliderScale(params_.value, params_.max).valueAtPointer(position.y(), laidOutHeight_);
  if (auto onChanged = params_.onChanged) onChanged(value);
}

QVariant AppVertSlider::itemChange(GraphicsItemChange change, const QVariant& value) {
  if (change == ItemSceneHasChanged && !value.value<QGraphicsScene*>()) floatText_.cancel();
  return ViewItem::itemChange(change, value);
}

}  // namespace mix
