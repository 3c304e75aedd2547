#pragma once

#include <QString>

#include "app_core/views/shared/view_item.h"

namespace mix {

// An asset image fitted into this item's box with its proportions kept.
// Takes no pointer input.
class ImageBox : public ViewItem {
public:
  explicit ImageBox(QGraphicsItem* parent = nullptr);

  // An empty path draws nothing.
  void setImage(const QString& assetPath, Qt::Alignment alignment = Qt::AlignCenter);
  const QString& image() const { return image_; }

  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
  QString image_;
  Qt::Alignment alignment_ = Qt::AlignCenter;
};

}  // namespace mix
