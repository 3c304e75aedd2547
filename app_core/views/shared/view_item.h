#pragma once

#include <QCursor>
#include <QGraphicsObject>
#include <QGraphicsScene>
#include <QSizeF>

namespace mix {

// A screen element of a fixed size in the design's logical units. Its parent
// places it (setGeometry) and it lays out its own children in resized().
class ViewItem : public QGraphicsObject {
public:
  explicit ViewItem(QGraphicsItem* parent = nullptr);

  QSizeF size() const { return size_; }
  void setSize(QSizeF size);
  void setGeometry(const QRectF& rect);
  QRectF rect() const { return {QPointF(0, 0), size_}; }

  QRectF boundingRect() const override { return rect(); }
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
  virtual void resized() {}

private:
  QSizeF size_{0, 0};
};

}  // namespace mix
