#pragma once

#include <QColor>
#include <QString>

#include "app_core/views/shared/view_item.h"

namespace mix {

// One line of the screen's font, drawn into this item's box by `alignment`.
// Takes no pointer input.
class TextLine : public ViewItem {
public:
  TextLine(qreal fontSize, QColor color, QGraphicsItem* parent = nullptr);

  void setText(const QString& text);
  const QString& text() const { return text_; }
  void setAlignment(Qt::Alignment alignment);

  qreal fontSize() const { return fontSize_; }
  // The height of one line at `fontSize` logical units.
  static qreal lineHeight(qreal fontSize);

  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
  qreal fontSize_;
  QColor color_;
  QString text_;
  Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
};

}  // namespace mix
