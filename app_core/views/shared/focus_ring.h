#pragma once

#include <QColor>
#include <QGraphicsItem>
#include <QPainterPath>

namespace mix {

// The outline a control draws while it has focus that came from the
// keyboard. A child of the control, so it follows it, and drawn outside the
// control's own shape, so it covers nothing of it.
class FocusRing : public QGraphicsItem {
public:
  static constexpr qreal strokeWidth = 2;
  // Between the control's edge and the ring, so the ring stands apart from
  // fills of a similar brightness.
  static constexpr qreal gap = 1;
  // Amber: it reads on the black of the window, on the strips' slate and
  // grey blocks and on the blue of a selected segment alike.
  static constexpr QColor color{0xFF, 0xC9, 0x40};

  explicit FocusRing(QGraphicsItem* control);

  // The ring's centre line, in the control's coordinates.
  void setPath(const QPainterPath& path);
  // A rounded box `space` outside `rect`, its corners following `radius`.
  static QPainterPath around(const QRectF& rect, qreal radius, qreal space = gap);
  // A circle `gap` outside one of `radius`.
  static QPainterPath aroundCircle(QPointF centre, qreal radius);

  void focusIn(Qt::FocusReason reason);
  void focusOut();
  // Whether the last focus came from the keyboard; kept while focus is
  // away, so focus given back later shows the ring again.
  bool fromKeyboard() const { return fromKeyboard_; }

  QRectF boundingRect() const override;
  QPainterPath shape() const override { return {}; }
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
  void show(bool focused);

  QPainterPath path_;
  bool fromKeyboard_ = false;
};

}  // namespace mix
