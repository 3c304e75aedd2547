#pragma once

#include "app_core/providers/app_target.h"
#include "app_core/views/shared/view_item.h"

namespace mix {

class ImageBox;
class TextLine;

// The top row of the mixer: the product name with the application's version
// over the left column, nothing over the middle one, the logo at the right.
class Header : public ViewItem {
public:
  static constexpr qreal height = 19;

  explicit Header(Target target, QGraphicsItem* parent = nullptr);

  ImageBox* productName() const { return productName_; }
  TextLine* appVersion() const { return appVersion_; }
  ImageBox* logo() const { return logo_; }

protected:
  void resized() override;

private:
  ImageBox* productName_ = nullptr;
  TextLine* appVersion_ = nullptr;
  ImageBox* logo_ = nullptr;
};

}  // namespace mix
