/*
 * Keeps an asset path and an alignment, asks for the image ahead of time when they change, and
 * draws it fitted at paint time.
 */
#include "app_core/views/main/image_box.h"

#include <QPainter>

#include "app_core/views/shared/asset_image.h"

namespace mix {

ImageBox::ImageBox(QGraphicsItem* parent) : ViewItem(parent) { setAcceptedMouseButtons(Qt::NoButton); }

void ImageBox::setImage(const QString& assetPath, Qt::Alignment alignment) {
  // Both must match: the same image under a new alignment still needs a repaint.
  if (assetPath == image_ && alignment == alignment_) return;
  image_ = assetPath;
  alignment_ = alignment;
  AssetImage::prefetch(image_);
  update();
}

void ImageBox::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  if (image_.isEmpty()) return;
  AssetImage::drawFitted(*painter, image_, rect(), alignment_);
}

}  // namespace mix
