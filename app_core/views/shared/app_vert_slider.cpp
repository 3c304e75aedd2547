/*
 * Draws a vertical slider and turns presses, drags, wheel turns, keys and accessibility requests
 * into values for onChanged. None of these paths stores the value: the thumb moves only when the
 * owner answers with setParams(), which replaces params_ and runs rebuild(). The painted area
 * reads the same params_ by reference, while rebuild() derives the tooltip and the floating label
 * from it. Pointer input and label placement also depend on the height that resized() records.
 */
#include "app_core/views/shared/app_vert_slider.h"

#include <QGraphicsSceneWheelEvent>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>

#include "app_core/views/shared/accessibility_events.h"
#include "app_core/views/shared/control_keys.h"
#include "app_core/views/shared/float_text.h"
#include "app_core/views/shared/focus_ring.h"
#include "app_core/views/shared/vert_slider_scale.h"
#include "app_core/views/shared/vertical_drag_item.h"

namespace mix {

namespace {

void paintTrack(QPainter& p, QSizeF size) {
  const qreal w = size.width();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x00, 0x00, 0x00));
  // Two units wide and centred: a width of 8 puts the track from x = 3 to 5.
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
class SliderArea : public VerticalDragItem<ViewItem> {
public:
  SliderArea(const AppVertSliderParams& params, VerticalDragGesture::Handlers handlers)
      : VerticalDragItem(std::move(handlers)), params_(params) {}

  void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    paintTrack(*painter, size());
    paintThumb(*painter, size(), VertSliderScale(params_.value, params_.max).proportion());
    painter->restore();
  }

private:
  // Refers to the slider's own params_, so setParams() reaches the next paint without a copy; the
  // slider must outlive its area.
  const AppVertSliderParams& params_;
};

}  // namespace

AppVertSlider::AppVertSlider(QGraphicsItem* parent) : ViewItem(parent), floatText_([this] { rebuild(); }) {
  // Presses are left to the area, whose drag handlers are set below.
  setAcceptedMouseButtons(Qt::NoButton);
  setFlag(ItemIsFocusable);
  VerticalDragGesture::Handlers handlers;
  // A press reports its value at once and shows the label without scheduling its hiding; onEnd
  // does that.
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
  ring_ = new FocusRing(this);
  ring_->setZValue(-1);
  // Must come last: rebuild() dereferences both area_ and floatTextItem_.
  rebuild();
}

// The callback given to floatText_ captures this, so it must not fire once the slider is being
// torn down.
AppVertSlider::~AppVertSlider() { floatText_.cancel(); }

void AppVertSlider::setParams(AppVertSliderParams params) {
  params_ = std::move(params);
  rebuild();
  AccessibilityEvents::controlRebuilt(this);
}

void AppVertSlider::resized() {
  // Recorded before rebuild(), which places the label by it.
  laidOutHeight_ = size().height();
  floatTextItem_->setGeometry(rect());
  // A pill around the whole travel, as round at its ends as the thumb.
  ring_->setPath(FocusRing::around(rect(), VertSliderScale::thumbRadius));
  rebuild();
}

void AppVertSlider::rebuild() {
  area_->update();
  const QString value = controlValueText();
  setToolTip(value.isEmpty() ? params_.name : params_.name + QStringLiteral(": ") + value);
  const double p = VertSliderScale(params_.value, params_.max).proportion();
  const SliderLabelPlacement placement = VertSliderScale::labelPlacement(laidOutHeight_.value_or(0), p);
  FloatTextParams label;
  // Needs both a text and the shown state, so an empty valueText keeps the label hidden even
  // during a drag.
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
  // Calls a copy, because the handler may call setParams(), which replaces params_.onChanged while
  // it is still running.
  if (auto onChanged = params_.onChanged) onChanged(value);
}

QString AppVertSlider::controlValueText() const {
  // A unit never stands alone: "6" with "dB" gives "6 dB", but an empty value stays empty and the
  // tooltip is then just the name.
  if (params_.valueText.isEmpty() || params_.unit.isEmpty()) return params_.valueText;
  return params_.valueText + QLatin1Char(' ') + params_.unit;
}

int AppVertSlider::controlMaximum() const { return VertSliderScale(0, params_.max).divisions(); }

int AppVertSlider::controlValue() const { return std::clamp(params_.value, 0, controlMaximum()); }

void AppVertSlider::setControlValue(int value) {
  if (!isEnabled()) return;
  step(std::clamp(value, 0, controlMaximum()));
}

void AppVertSlider::step(int value) {
  floatText_.show();
  floatText_.scheduleHide();
  if (auto onChanged = params_.onChanged) onChanged(value);
}

void AppVertSlider::takeWheel(QGraphicsSceneWheelEvent* event) {
  event->accept();
  const int notches = wheel_.take(*event);
  if (notches == 0) return;
  // Summed in long long so that a value near the int limit cannot overflow before the clamp: 98
  // plus 5 steps with a maximum of 100 gives 103, reported as 100.
  const long long next = static_cast<long long>(controlValue()) + ControlKeys::wheelSteps(notches, event->modifiers());
  step(static_cast<int>(std::clamp<long long>(next, 0, controlMaximum())));
}

void AppVertSlider::keyPressEvent(QKeyEvent* event) {
  if (const auto target = ControlKeys::rangeTarget(*event, params_.value, 0, controlMaximum())) {
    event->accept();
    step(*target);
  } else {
    // Leaves other keys to the parent item.
    event->ignore();
  }
}

void AppVertSlider::focusInEvent(QFocusEvent* event) {
  ring_->focusIn(event->reason());
  ViewItem::focusInEvent(event);
}

void AppVertSlider::focusOutEvent(QFocusEvent* event) {
  ring_->focusOut();
  ViewItem::focusOutEvent(event);
}

QVariant AppVertSlider::itemChange(GraphicsItemChange change, const QVariant& value) {
  // The new scene is null when the item is taken out of one; label timing stops there.
  if (change == ItemSceneHasChanged && !value.value<QGraphicsScene*>()) floatText_.cancel();
  return ViewItem::itemChange(change, value);
}

}  // namespace mix
