/*
 * Shows a fading text label above a child item. The label is a child item too, stacked over the
 * control by its Z value and taking no mouse buttons or hover. New parameters and size changes
 * both lead to placeLabel(), which recomputes the rectangle and hands it over with the text, while
 * only a change of visibility starts the fade.
 */
#include "app_core/views/shared/float_text.h"

#include <QPainter>
#include <QVariantAnimation>
#include <algorithm>

#include "app_core/views/app_fonts.h"

namespace mix {

namespace {

class Label : public QGraphicsItem {
public:
  explicit Label(QGraphicsItem* parent) : QGraphicsItem(parent) {
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
  }

  void setBox(const QRectF& box, const QString& text) {
    // Must run before box_ changes, because boundingRect() returns it. A mere move needs no such
    // call: the box starts at the item's own origin and setPos() does the moving.
    if (box.size() != box_.size()) prepareGeometryChange();
    setPos(box.topLeft());
    box_ = QRectF(QPointF(0, 0), box.size());
    text_ = text;
    update();
  }

  QRectF boundingRect() const override { return box_; }

  void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0x00, 0x00, 0x00));
    painter->drawRoundedRect(box_, FloatText::cornerRadius, FloatText::cornerRadius);
    drawAppText(*painter, box_.adjusted(FloatText::padding, FloatText::padding, -FloatText::padding, -FloatText::padding),
                Qt::AlignCenter, text_, FloatText::fontSize, QColor(0xFF, 0xFF, 0xFF));
    painter->restore();
  }

private:
  QRectF box_;
  QString text_;
};

}  // namespace

FloatText::FloatText(QGraphicsItem* parent) : ViewItem(parent) {
  auto* label = new Label(this);
  label->setZValue(1);
  label->setOpacity(0);
  label->setVisible(false);
  label_ = label;
  fade_ = new QVariantAnimation(this);
  fade_->setDuration(fadeMilliseconds);
  fade_->setEasingCurve(QEasingCurve::Linear);
  // Opacity and visibility change together, so a fully faded label is hidden and not painted at
  // all.
  QObject::connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    const qreal opacity = v.toReal();
    label_->setOpacity(opacity);
    label_->setVisible(opacity > 0);
  });
}

void FloatText::setChild(ViewItem* child) {
  if (child_ == child) return;
  // The previous child is owned and destroyed here; passing null just removes it. Setting the same
  // child again returns earlier, before it could be deleted.
  delete child_;
  child_ = child;
  if (child_) {
    child_->setParentItem(this);
    child_->setZValue(0);
    child_->setGeometry(rect());
  }
}

void FloatText::setParams(const FloatTextParams& params) {
  const bool visibilityChanged = params.visible != params_.visible;
  params_ = params;
  placeLabel();
  // Text and position are already up to date here, so a value changing under a visible label does
  // not restart the fade.
  if (!visibilityChanged) return;
  fade_->stop();
  // Starting from the current opacity avoids a jump when a fade is reversed midway: hiding at 0.4
  // runs from 0.4 to 0.
  fade_->setStartValue(label_->opacity());
  fade_->setEndValue(params_.visible ? 1.0 : 0.0);
  fade_->start();
}

QRectF FloatText::labelRect(QSizeF childSize, const FloatTextParams& params, qreal textWidth) {
  // The right edge is fixed and longer text grows to the left. With a 40 by 40 child, zero
  // distances and text 20 wide, the label is 25 wide at x 15 and, centred, at y 12.
  const qreal width = std::max(minLabelWidth, textWidth + 2 * padding);
  const qreal boxRight = childSize.width() - params.right;
  const qreal boxTop = params.top;
  const qreal boxBottom = childSize.height() - params.bottom;
  qreal y = (boxTop + boxBottom) / 2 - labelHeight / 2;
  if (params.alignment & Qt::AlignTop) y = boxTop;
  if (params.alignment & Qt::AlignBottom) y = boxBottom - labelHeight;
  return QRectF(boxRight - width, y, width, labelHeight);
}

QRectF FloatText::labelRect() const {
  return labelRect(size(), params_, appTextWidth(params_.text, fontSize));
}

qreal FloatText::labelOpacity() const { return label_->opacity(); }

void FloatText::resized() {
  if (child_) child_->setGeometry(rect());
  placeLabel();
}

void FloatText::placeLabel() { static_cast<Label*>(label_)->setBox(labelRect(), params_.text); }

}  // namespace mix
