/*
 * Draws a rotary control and turns drags, wheel notches and keys into requests for a new value.
 * Input does not write params_.value: it calls onChanged or onDoubleTap, and the drawing moves
 * once the caller hands new parameters to setParams(). The control and knob items hold references
 * to the dial's params_, so a repaint is enough to show new values. Showing or hiding the floating
 * label goes through the same rebuild() as new parameters.
 */
#include "app_core/views/shared/app_dial.h"

#include <QGraphicsSceneWheelEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "app_core/views/shared/accessibility_events.h"
#include "app_core/views/shared/asset_image.h"
#include "app_core/views/shared/control_keys.h"
#include "app_core/views/shared/dial_ring.h"
#include "app_core/views/shared/float_text.h"
#include "app_core/views/shared/focus_ring.h"
#include "app_core/views/shared/vertical_drag_item.h"

namespace mix {

namespace {

const QString knobImage = QStringLiteral("assets/images/dial_knob.png");

// Paints the ring: track, value arc and centre tick.
class Painter {
public:
  Painter(bool bipolar, double ratio) : bipolar_(bipolar), ratio_(ratio) {}

  void paint(QPainter& p, QSizeF size) const {
    const DialRing ring = DialRing::of(size, bipolar_, ratio_);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    // Flat caps end the arcs exactly at their angles; round or square ones would add half the
    // stroke width at both ends.
    QPen pen(QColor(0x00, 0x00, 0x00), DialRing::strokeWidth, Qt::SolidLine, Qt::FlatCap);
    p.setPen(pen);
    drawArc(p, ring.arcRect, ring.track);
    pen.setColor(QColor(0xDC, 0xDC, 0xDC));
    if (ring.tick) {
      p.setPen(QPen(QColor(0xDC, 0xDC, 0xDC), DialRing::tickWidth, Qt::SolidLine, Qt::FlatCap));
      p.drawLine(*ring.tick);
    }
    p.setPen(pen);
    if (ring.value) drawArc(p, ring.arcRect, *ring.value);
    p.restore();
  }

private:
  // Canvas arcs run clockwise; Qt's run anticlockwise.
  static void drawArc(QPainter& p, const QRectF& rect, const ArcSpan& arc) {
    // Both angles are negated: start 90 and sweep 45 become -90 and -45, which still begins at 6
    // o'clock and runs towards 9. Without arcMoveTo(), arcTo() would first draw a line from the
    // path's origin to the arc.
    QPainterPath path;
    path.arcMoveTo(rect, -arc.start);
    path.arcTo(rect, -arc.start, -arc.sweep);
    p.drawPath(path);
  }

  bool bipolar_;
  double ratio_;
};

// The knob region: the turning image, the pointer and the gestures.
class Knob : public VerticalDragItem<QGraphicsItem> {
public:
  Knob(QGraphicsItem* parent, const AppDialParams& params, VerticalDragGesture::Handlers handlers)
      : VerticalDragItem(std::move(handlers), parent), params_(params) {
    setPos(AppDial::knobRect.topLeft());
  }

  QRectF region() const { return QRectF(QPointF(0, 0), AppDial::knobRect.size()); }

  // A turned square reaches beyond the region; only the region takes input.
  QRectF boundingRect() const override {
    const QRectF r = region();
    // Half the diagonal is the radius that holds the region at any angle. For 16.5 by 18 it is
    // about 12.21, so the box runs from about -3.96 to 20.46 across. It does not depend on the
    // value, so turning the knob needs no geometry change.
    const qreal half = std::hypot(r.width(), r.height()) / 2;
    return QRectF(r.center() - QPointF(half, half), QSizeF(2 * half, 2 * half));
  }
  QPainterPath shape() const override {
    QPainterPath path;
    path.addRect(region());
    return path;
  }

  void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
    const QRectF r = region();
    const QRectF target = AssetImage::fitted(knobImage, r);
    painter->save();
    // Moves the origin to the region's centre, turns, and moves it back, so that the image turns
    // about its middle; rotate() alone would swing it round the top left corner.
    painter->translate(r.center());
    painter->rotate(DialRing::knobAngle(DialRing::ratio(params_.value)));
    painter->translate(-r.center());
    AssetImage::draw(*painter, knobImage, target);
    painter->restore();
  }

private:
  // A reference to the dial's own member, read at paint time. AppDial must therefore assign into
  // params_ and keep it alive as long as this item can paint.
  const AppDialParams& params_;
};

// The interactive core: the ring behind the knob.
class AppDialControl : public ViewItem {
public:
  AppDialControl(const AppDialParams& params, VerticalDragGesture::Handlers handlers)
      : params_(params) {
    setAcceptedMouseButtons(Qt::NoButton);
    knob_ = new Knob(this, params, std::move(handlers));
  }

  void rebuild() {
    update();
    knob_->update();
  }

  // The ring's stroke reaches past the control's own box.
  QRectF boundingRect() const override {
    // Only arcRect is used, and the fixed arguments make the box depend on the size alone. A new
    // value can thus be shown with update(), without prepareGeometryChange().
    const DialRing ring = DialRing::of(size(), true, 0);
    const qreal half = DialRing::strokeWidth / 2;
    return rect().united(ring.arcRect.adjusted(-half, -half, half, half));
  }
  // An empty shape keeps the ring out of hit tests; the knob, a child with its own shape, takes
  // the pointer.
  QPainterPath shape() const override { return {}; }

  void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
    Painter(params_.bipolar, DialRing::ratio(params_.value)).paint(*painter, size());
  }

private:
  const AppDialParams& params_;
  Knob* knob_ = nullptr;
};

}  // namespace

// The label state calls rebuild() when it changes, and rebuild() dereferences control_ and
// floatTextItem_. Both must exist before the first call, which is why the constructor runs it
// last.
AppDial::AppDial(QGraphicsItem* parent) : ViewItem(parent), floatText_([this] { rebuild(); }) {
  setSize(QSizeF(width, height));
  setAcceptedMouseButtons(Qt::NoButton);
  setFlag(ItemIsFocusable);
  VerticalDragGesture::Handlers handlers;
  handlers.onDown = [this](QPointF) { floatText_.show(); };
  handlers.onStart = [this] { floatText_.show(); };
  handlers.onUpdate = [this](QPointF, qreal dy) { onDragUpdate(dy); };
  handlers.onEnd = [this] { floatText_.scheduleHide(); };
  handlers.onDoubleClick = [this] { onDoubleClick(); };
  floatTextItem_ = new FloatText(this);
  auto* control = new AppDialControl(params_, std::move(handlers));
  control_ = control;
  floatTextItem_->setChild(control);
  floatTextItem_->setGeometry(controlRect);
  // Around the whole dial, captions and all: a circle round the knob would
  // cross the captions. The captions' images keep their own margins, so
  // the box goes right at the dial's edge and stays inside its strip.
  ring_ = new FocusRing(this);
  // The ring is created after floatTextItem_ and would be drawn over it at an equal z value; -1
  // puts it below the label and the knob.
  ring_->setZValue(-1);
  ring_->setPath(FocusRing::around(QRectF(0, 0.5, width, height - 0.5), 3, 0));
  rebuild();
}

// A pending hide would call rebuild() on a dial that is being destroyed.
AppDial::~AppDial() { floatText_.cancel(); }

// Replaces the parameters but leaves drag_, wheel_ and floatText_ alone, so a drag goes on across
// the rebuild that its own onChanged sets off. The accessibility notice comes last, when
// controlValue() and the tooltip already give the new state.
void AppDial::setParams(AppDialParams params) {
  params_ = std::move(params);
  for (const QString& image : {params_.labelImage, params_.minImage, params_.maxImage, knobImage})
    AssetImage::prefetch(image);
  update();
  rebuild();
  AccessibilityEvents::controlRebuilt(this);
}

void AppDial::rebuild() {
  static_cast<AppDialControl*>(control_)->rebuild();
  setToolTip(params_.valueText.isEmpty() ? params_.name : params_.name + QStringLiteral(": ") + params_.valueText);
  FloatTextParams label;
  label.visible = !params_.valueText.isEmpty() && floatText_.visible();
  label.text = params_.valueText;
  label.alignment = Qt::AlignCenter;
  // The insets count from the control's box, which ends at 6.75 + 16.5 = 23.25 in the dial's
  // coordinates; 23.25 - 24.25 puts the label's right edge at -1.
  label.top = 0;
  // Puts the label's right edge one unit left of the dial's column.
  label.right = 24.25;
  label.bottom = 0;
  floatTextItem_->setParams(label);
}

void AppDial::onDragUpdate(qreal dy) {
  // Works from the value last handed in, not from one kept during the drag, so a caller that
  // refuses or alters a change is followed on the next move. An empty result reports nothing.
  const std::optional<int> next = drag_.update(dy, params_.value);
  // Copied: the callback may rebuild this dial and replace it.
  if (auto onChanged = params_.onChanged; next && onChanged) onChanged(*next);
}

void AppDial::onDoubleClick() {
  floatText_.show();
  floatText_.scheduleHide();
  // The callback may rebuild or even remove this dial; it comes last.
  if (auto onDoubleTap = params_.onDoubleTap) onDoubleTap();
}

int AppDial::controlValue() const { return std::clamp(params_.value, DialDrag::minValue, DialDrag::maxValue); }

// Called directly and not through Qt's event delivery, so it has to test for a disabled dial
// itself. A request for 130 is reported as 100.
void AppDial::setControlValue(int value) {
  if (!isEnabled()) return;
  step(std::clamp(value, DialDrag::minValue, DialDrag::maxValue));
}

// Reports the value even when it equals the current one: a wheel step beyond 100 still shows the
// label and calls onChanged with 100.
void AppDial::step(int value) {
  floatText_.show();
  floatText_.scheduleHide();
  // Copied: the callback may rebuild this dial and replace it.
  if (auto onChanged = params_.onChanged) onChanged(value);
}

void AppDial::wheelEvent(QGraphicsSceneWheelEvent* event) {
  // Accepted before the notches are counted, so that a movement too small for a whole notch does
  // not reach the items beneath.
  event->accept();
  const int notches = wheel_.take(*event);
  if (notches == 0) return;
  // Added in a wider type so that a large step cannot overflow before the clamp: 98 plus 5 gives
  // 103, then 100. The sum starts from the clamped value, so 120 less 1 is 99.
  const long long next = static_cast<long long>(controlValue()) + ControlKeys::wheelSteps(notches, event->modifiers());
  step(static_cast<int>(std::clamp<long long>(next, DialDrag::minValue, DialDrag::maxValue)));
}

void AppDial::keyPressEvent(QKeyEvent* event) {
  if (const auto target = ControlKeys::rangeTarget(*event, params_.value, DialDrag::minValue, DialDrag::maxValue)) {
    event->accept();
    step(*target);
  } else if (ControlKeys::isReset(*event)) {
    event->accept();
    onDoubleClick();
  } else {
    event->ignore();
  }
}

void AppDial::focusInEvent(QFocusEvent* event) {
  ring_->focusIn(event->reason());
  ViewItem::focusInEvent(event);
}

void AppDial::focusOutEvent(QFocusEvent* event) {
  ring_->focusOut();
  ViewItem::focusOutEvent(event);
}

// Draws the three captions; the ring and the knob paint themselves as items above. The end
// captions run from 32 to 37.5, the dial's bottom edge, and the right one starts at 30 - 12 = 18.
void AppDial::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  AssetImage::drawFitted(*painter, params_.labelImage, QRectF(0, 1.5, width, 5.5));
  AssetImage::drawFitted(*painter, params_.minImage, QRectF(0, 32, 12, 5.5));
  AssetImage::drawFitted(*painter, params_.maxImage, QRectF(width - 12, 32, 12, 5.5));
}

QVariant AppDial::itemChange(GraphicsItemChange change, const QVariant& value) {
  // A null scene means that the dial was taken out; its label timer must not go on for an item no
  // longer shown.
  if (change == ItemSceneHasChanged && !value.value<QGraphicsScene*>()) floatText_.cancel();
  return ViewItem::itemChange(change, value);
}

}  // namespace mix
