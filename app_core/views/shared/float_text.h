#pragma once

#include <QString>

#include "app_core/views/shared/view_item.h"

class QVariantAnimation;

namespace mix {

struct FloatTextParams {
  bool visible = false;
  QString text;
  // Where the label sits inside its positioned box.
  Qt::Alignment alignment = Qt::AlignCenter;
  // Distances of the label's box from the child's top, right and bottom
  // edges; the left edge is free, so the box is as wide as the label.
  qreal top = 0;
  qreal right = 0;
  qreal bottom = 0;
};

// A value label that floats beside a control while the user handles it. The
// child alone decides the size; the label is drawn above it and is not
// clipped to it, so it may cover neighbouring controls.
class FloatText : public ViewItem {
public:
  static constexpr qreal labelHeight = 16;
  static constexpr qreal minLabelWidth = 16;
  static constexpr qreal padding = 2.5;
  static constexpr qreal fontSize = 7;
  static constexpr qreal cornerRadius = 2;
  static constexpr int fadeMilliseconds = 50;

  explicit FloatText(QGraphicsItem* parent = nullptr);

  // Takes the child over; it is kept at this item's origin and size.
  void setChild(ViewItem* child);
  ViewItem* child() const { return child_; }

  void setParams(const FloatTextParams& params);
  const FloatTextParams& params() const { return params_; }

  // The label's rectangle in this item's coordinates.
  static QRectF labelRect(QSizeF childSize, const FloatTextParams& params, qreal textWidth);
  QRectF labelRect() const;
  // The label's current opacity (animated towards 1 or 0).
  qreal labelOpacity() const;

protected:
  void resized() override;

private:
  void placeLabel();

  ViewItem* child_ = nullptr;
  QGraphicsItem* label_ = nullptr;
  QVariantAnimation* fade_ = nullptr;
  FloatTextParams params_;
};

}  // namespace mix
